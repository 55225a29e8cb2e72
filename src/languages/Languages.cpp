#include "languages/Languages.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include "common/ErrnoWords.h"
#include "common/Texts.h"
#include "common/UserLanguage.h"
#include "languages/ProgramPath.h"

namespace
{
std::string TranslateText(const char* english)
{
    return wxGetTranslation(wxString::FromUTF8(english)).utf8_string();
}

std::string TranslatePlural(const char* singular, const char* plural, unsigned long count)
{
    return wxGetTranslation(wxString::FromUTF8(singular), wxString::FromUTF8(plural),
                            static_cast<unsigned>(count))
        .utf8_string();
}
bool IsEnglish(const std::string& language)
{
    return language.rfind("en", 0) == 0 &&
           (language.size() == 2 || std::string("_.@").find(language[2]) != std::string::npos);
}

// gettext's forms of a language name, most precise first: de_AT.UTF-8@euro gives de_AT@euro,
// de_AT, de@euro, de. The codeset says nothing about the words.
std::vector<std::string> Forms(const std::string& name)
{
    const std::size_t at = name.find('@');
    const std::string modifier = at == std::string::npos ? "" : name.substr(at);
    std::string base = name.substr(0, at);
    base.resize(std::min(base.size(), base.find('.')));
    const std::string language = base.substr(0, base.find('_'));
    std::vector<std::string> forms;
    for (const std::string& form : {base + modifier, base, language + modifier, language})
    {
        if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end())
            forms.push_back(form);
    }
    return forms;
}
} // namespace

std::vector<std::string> CatalogFolders()
{
    const std::string path = ProgramPath();
    if (path.empty())
        return {};
    const wxFileName program(wxString::FromUTF8(path));
    wxFileName beside(program.GetPath(), wxEmptyString);
    beside.AppendDir("locale");
    wxFileName installed(program.GetPath(), wxEmptyString);
    installed.AppendDir("..");
    installed.AppendDir("share");
    installed.AppendDir("locale");
    installed.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return {beside.GetPath().utf8_string(), installed.GetPath().utf8_string()};
}

std::string ChosenLanguage(const std::function<std::string(const char* name)>& environment,
                           const std::function<bool(const std::string& language)>& hasCatalog)
{
    std::string locale = environment("LC_ALL");
    if (locale.empty())
        locale = environment("LC_MESSAGES");
    if (locale.empty())
        locale = environment("LANG");
    if (locale == "C" || locale == "POSIX")
        return "";
    std::vector<std::string> asked;
    const std::string list = environment("LANGUAGE");
    for (std::size_t start = 0; start <= list.size();)
    {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        asked.push_back(list.substr(start, colon - start));
        start = colon + 1;
    }
    asked.push_back(locale);
    for (const std::string& name : asked)
    {
        // C.UTF-8 names no language: the next one may.
        if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0)
            continue;
        if (IsEnglish(name))
            return "";
        for (const std::string& form : Forms(name))
        {
            if (hasCatalog(form))
                return form;
        }
    }
    return "";
}

namespace
{
void AddCatalogFolders()
{
    // The toolkit keeps each folder once.
    for (const std::string& folder : CatalogFolders())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));
}

// The language asked for; empty for the toolkit's choice (Windows' display language), none for
// English, when no catalog is needed.
std::optional<std::string> AskedLanguage(const char* domain)
{
#ifdef _WIN32
    (void)domain;
    return std::string();
#else
    // Ours to choose: the toolkit's choice takes LANGUAGE only where it names English. No
    // folder is searched when English is asked for.
    std::optional<wxArrayString> available;
    const auto environment = [](const char* name) {
        const char* text = std::getenv(name);
        return std::string(text != nullptr ? text : "");
    };
    const std::string language = ChosenLanguage(environment, [&](const std::string& form) {
        if (!available)
        {
            AddCatalogFolders();
            available = wxTranslations().GetAvailableTranslations(domain);
        }
        return available->Index(wxString::FromUTF8(form)) != wxNOT_FOUND;
    });
    if (language.empty())
        return std::nullopt;
    return language;
#endif
}
} // namespace

void SetUpLanguages(const char* domain, bool withToolkitWords)
{
    const std::optional<std::string> asked = AskedLanguage(domain);
    UserLanguage().clear();
    if (!asked)
        return;
    // The user's conventions for the toolkit's own words and for the system's; the words of
    // records, settings and --json never pass through them.
    wxUILocale::UseDefault();
    AddCatalogFolders();

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    if (!asked->empty())
        translations->SetLanguage(wxString::FromUTF8(*asked));
    // The toolkit's own words (its standard buttons) where the system has its catalog.
    if (withToolkitWords)
        translations->AddStdCatalog();
    const bool spoken = translations->AddCatalog(domain);
    SetTextTranslators(TranslateText, TranslatePlural);
    const std::string language = asked->empty()
                                     ? translations->GetBestTranslation(domain).utf8_string()
                                     : *asked;
    UserLanguage() = IsEnglish(language) ? "" : language;
    // The system's words in the same language as ours: not where our texts stay English.
    if (spoken && !UserLanguage().empty())
        SpeakErrnoWordsInUsersLanguage();
}
