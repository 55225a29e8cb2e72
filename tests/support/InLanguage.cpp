/*
 * Switches the whole process to another language while the object lives, saving the environment
 * and C locale before changing them and restoring them at the end, so overlapping objects must end
 * in reverse order.
 */
#include "support/InLanguage.h"

#include <clocale>
#include <cstdlib>

#include <wx/translation.h>

#include "common/Texts.h"
#include "common/UserLanguage.h"
#include "languages/Languages.h"

InLanguage::InLanguage(const char* language, const char* locale, const char* catalogDir)
{
    Keep("LANGUAGE");
    Keep("LANG");
    Keep("LC_ALL");
    Keep("LC_MESSAGES");
    // Copied at once, as a later setlocale call may overwrite the returned text.
    m_locale = ::setlocale(LC_ALL, nullptr);
    ::setenv("LANGUAGE", language, 1);
    ::setenv("LANG", locale, 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(catalogDir);
    SetUpLanguages("tarvex-programmer");
}

InLanguage::~InLanguage()
{
    SetTextTranslators(nullptr, nullptr);
    UserLanguage().clear();
    wxTranslations::Set(nullptr);
    for (const auto& kept : m_environment)
    {
        if (kept.second.first)
            ::setenv(kept.first.c_str(), kept.second.second.c_str(), 1);
        else
            ::unsetenv(kept.first.c_str());
    }
    ::setlocale(LC_ALL, m_locale.c_str());
}

void InLanguage::Keep(const char* name)
{
    const char* value = std::getenv(name);
    // The flag tells an unset variable from an empty one.
    m_environment.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
}
