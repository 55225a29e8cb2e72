#include "languages/Languages.h"

#include <cstdlib>
#include <string>

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include "common/ErrnoWords.h"
#include "common/Texts.h"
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
// Whether the user asks for English (or the C locale's words), as gettext reads the environment:
// then every text is already what it should be, and no folder need be searched for a catalog.
bool EnglishAsked()
{
#ifdef _WIN32
    return false; // the display language is the toolkit's to ask
#else
    const auto value = [](const char* name) {
        const char* text = std::getenv(name);
        return std::string(text != nullptr ? text : "");
    };
    std::string locale = value("LC_ALL");
    if (locale.empty())
        locale = value("LC_MESSAGES");
    if (locale.empty())
        locale = value("LANG");
    // Under the C locale gettext takes no catalog, whatever LANGUAGE says.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return true;
    const std::string languages = value("LANGUAGE");
    const std::string first = languages.empty() ? locale : languages.substr(0, languages.find(':'));
    return first.rfind("en", 0) == 0 &&
           (first.size() == 2 || first[2] == '_' || first[2] == '.' || first[2] == '@');
#endif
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

void SetUpLanguages(const char* domain, bool withToolkitWords)
{
    if (EnglishAsked())
        return;
    // The user's conventions for the toolkit's own words and for the system's; the words of
    // records, settings and --json never pass through them.
    wxUILocale::UseDefault();
    for (const std::string& folder : CatalogFolders())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    // The toolkit's own words (its standard buttons) where the system has its catalog.
    if (withToolkitWords)
        translations->AddStdCatalog();
    const bool spoken = translations->AddCatalog(domain);
    SetTextTranslators(TranslateText, TranslatePlural);
    // The system's words in the same language as ours: not where our texts stay English.
    if (spoken)
        SpeakErrnoWordsInUsersLanguage();
}
