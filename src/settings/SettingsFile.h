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

    // Writes the store's contents to a temporary file beside the settings file, syncs it and
    // renames it into place, so that a crash leaves either the old file or the new one.
    // Failures are not reported: settings never show a message.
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
