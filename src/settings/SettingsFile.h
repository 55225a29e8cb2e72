#pragma once

#include <memory>

#include <wx/fileconf.h>
#include <wx/log.h>

// The settings store for one load or one save: the toolkit's file store under the
// application's name, silent whatever the file holds, replaced atomically on commit.
class SettingsFile
{
public:
    SettingsFile();
    ~SettingsFile();

    wxConfigBase& Store() { return *m_store; }

    // Writes the store's contents to a temporary file beside the settings file (beside the
    // target of a symbolic link, which stays a link), syncs it and renames it into place, so
    // that a crash leaves either the old file or the new one. The old file's permission bits
    // are kept; a new file gets what the umask gives. Settings never show a message: a failed
    // save leaves the old file and writes its reason to standard error.
    void Commit();

    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

private:
    // Declared first so that it outlives the store, whose destructor may log too.
    wxLogNull m_silence;
    std::unique_ptr<wxFileConfig> m_store;
};

// Where the settings file lives.
wxString SettingsFilePath();
