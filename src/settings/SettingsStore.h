#pragma once

#include <memory>

#include <wx/config.h>
#include <wx/log.h>

#include "settings/SettingsNames.h"
#include "settings/StoredChoices.h"

// The settings store for one load or one save: the toolkit's store under the application's
// name, silent whatever it holds. On Linux it is a file, replaced atomically on commit; on
// Windows a registry key of the current user.
class SettingsStore
{
public:
    SettingsStore();
    // Another program's store (the station's), under its own name and group.
    SettingsStore(const char* application, const char* group);
    ~SettingsStore();

    wxConfigBase& Store() { return *m_store; }

    // Makes what was written permanent. On Linux the store's contents go to a temporary file
    // beside the settings file (beside the target of a symbolic link, which stays a link),
    // which is synced and renamed into place, so that a crash leaves either the old file or the
    // new one; the old file's permission bits are kept, a new file gets what the umask gives.
    // On Windows the registry takes every value as it is written. Settings never show a
    // message: a failed save leaves the old file and writes its reason to standard error.
    void Commit();

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

private:
    // Declared first so that it outlives the store, whose destructor may log too.
    wxLogNull m_silence;
    std::unique_ptr<wxConfigBase> m_store;
    const char* m_application;
};

// The window's stored choices, read without changing the store in any way (tarvex-cli
// --from-settings). On Windows the toolkit makes the user's key when it opens the store; a key
// that was not there before is taken away again, unless something was stored in it meanwhile.
StoredChoices ReadStoredChoicesOnly();

// Prepares the toolkit for the store before its first use: on Linux the file follows the XDG
// layout; Windows needs nothing.
void SetUpSettingsStore();

// Where the settings file lives (Linux), the window's or another program's.
wxString SettingsFilePath(const char* application = kSettingsApplicationName);

// The call that locks the temporary file of a save against a second instance (Linux): flock
// unless a test sets another, for failures no local file system gives. Returns the previous.
using SettingsLockCall = int (*)(int fd, int operation);
SettingsLockCall SetSettingsLockCall(SettingsLockCall call);
