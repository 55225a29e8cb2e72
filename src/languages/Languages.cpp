#include "languages/Languages.h"

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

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

void SetUpLanguages(const char* domain)
{
    // The user's conventions for the toolkit's own words and for the system's; the words of
    // records, settings and --json never pass through them.
    wxUILocale::UseDefault();
    for (const std::string& folder : CatalogFolders())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(folder));

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    // The toolkit's own words (its standard buttons) where the system has its catalog.
    translations->AddStdCatalog();
    translations->AddCatalog(domain);
    SetTextTranslators(TranslateText, TranslatePlural);
}
