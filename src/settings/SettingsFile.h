#pragma once

#include <memory>

#include <wx/config.h>
#include <wx/log.h>

// The settings store for one load or one save: the toolkit's store under the application's
// name, silent whatever it holds. On Linux it is a file, replaced atomically on commit; on
// Windows a registry key of the current user.
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();

    wxConfigBase& Store() { return *m_store; }

    // Makes what was written permanent. A file is written to a temporary file beside it,
    // synced and renamed into place, so that a crash leaves either the old file or the new one.
    // Failures are not reported: settings never show a message.
    void Commit();

    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

private:
    // Declared first so that it outlives the store, whose destructor may log too.
    wxLogNull m_silence;
    std::unique_ptr<wxConfigBase> m_store;
};

// Prepares the toolkit for the store before its first use: on Linux the file follows the XDG
// layout; Windows needs nothing.
void SetUpSettingsStore();

// Where the settings file lives (Linux).
wxString SettingsFilePath();
