// The settings store on Windows: the toolkit's registry store under the application's name,
// HKEY_CURRENT_USER\Software\Tarvex Controls\5871.

#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

// After the toolkit's config header: it needs the string and buffer types declared there.
#include <wx/msw/regconf.h>

#include <windows.h>

namespace
{
const std::string kUserKey = std::string("Software\\") + kSettingsApplicationName;

bool UserKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}
} // namespace

void SetUpSettingsStore() {}

SettingsStore::SettingsStore() : SettingsStore(kSettingsApplicationName, kSettingsGroup) {}

SettingsStore::SettingsStore(const char* application, const char* group)
    : m_store(std::make_unique<wxRegConfig>(application, wxEmptyString, wxEmptyString,
                                            wxEmptyString,
                                            wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE)),
      m_application(application)
{
    // A stored "%TEMP%" is text like any other, not the folder.
    m_store->SetExpandEnvVars(false);
    m_store->SetPath(group);
}

SettingsStore::~SettingsStore() = default;

// The registry takes every value as it is written.
void SettingsStore::Commit()
{
    m_store->Flush();
}

StoredChoices ReadStoredChoicesOnly()
{
    const bool existed = UserKeyExists();
    StoredChoices choices;
    {
        SettingsStore settings;
        choices = ReadStoredChoices(settings.Store());
    }
    // RegDeleteKeyA takes only a key without subkeys: one that the window filled meanwhile stays.
    if (!existed)
        RegDeleteKeyA(HKEY_CURRENT_USER, kUserKey.c_str());
    return choices;
}
