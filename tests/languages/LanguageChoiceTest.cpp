// The language chosen from the environment as gettext reads it, among the catalogs there are.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "languages/Languages.h"

namespace
{
// ChosenLanguage takes the environment and the search for a catalog as functions, so the rows need
// neither real variables nor installed catalogs.
TEST(LanguageChoice, LanguageListsComeBeforeTheLocaleAndACLocaleNamedIsEnglish)
{
    struct Case
    {
        std::map<std::string, std::string> environment;
        std::string chosen;
    };
    // An empty result means English. In fr:de:zh_CN there is no catalog for fr, de is found and
    // zh_CN no longer counts; de_AT falls back to de, while en:de stops at en, which needs no
    // catalog.
    const std::vector<Case> cases = {
        {{{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, "de"},
        {{{"LANGUAGE", "de"}, {"LANG", "zh_CN.UTF-8"}}, "de"},
        {{{"LANGUAGE", "de"}}, "de"}, // no locale at all: nobody asked for C
        {{{"LANGUAGE", "fr:de:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, "de"},
        {{{"LANGUAGE", "fr"}, {"LANG", "zh_CN.UTF-8"}}, "zh_CN"},
        {{{"LANGUAGE", ":de_AT"}, {"LANG", "C.UTF-8"}}, "de"},
        {{{"LANGUAGE", "zh_CN.UTF-8"}}, "zh_CN"},
        {{{"LANGUAGE", "zh_TW"}, {"LANG", "C.UTF-8"}}, ""}, // no zh catalog stands in
        {{{"LANGUAGE", "en:de"}, {"LANG", "de_DE.UTF-8"}}, ""},
        {{{"LANGUAGE", "en_GB"}, {"LANG", "de_DE.UTF-8"}}, ""},
        {{{"LANGUAGE", "C.UTF-8:de"}, {"LANG", "zh_CN.UTF-8"}}, "de"},
        {{{"LANG", "de_DE.UTF-8@euro"}}, "de"},
        {{{"LANG", "de_CH.ISO-8859-1"}}, "de_CH"},
        {{{"LANG", "en_US.UTF-8"}}, ""},
        {{{"LANG", "C.UTF-8"}}, ""},
        {{}, ""},
        // LC_ALL, then LC_MESSAGES, then LANG; C or POSIX named there keeps LANGUAGE out.
        {{{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "zh_CN"},
        {{{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, "de"},
        {{{"LANGUAGE", "de"}, {"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, ""},
        {{{"LANGUAGE", "de"}, {"LC_MESSAGES", "POSIX"}}, ""},
        {{{"LANGUAGE", "de"}, {"LANG", "C"}}, ""},
    };
    // Having de_CH beside de shows that the full name wins over the bare language. There is no
    // plain zh, so zh_TW has nothing to fall back to.
    const std::vector<std::string> catalogs = {"de", "de_CH", "zh_CN"};
    for (const Case& c : cases)
    {
        std::string row;
        // The row is only the message of a failure; the map sorts it by variable name.
        for (const auto& [name, value] : c.environment)
            row.append(name).append("=").append(value).append(" ");
        const std::string chosen = ChosenLanguage(
            [&c](const char* name) {
                // A variable that is not set reads as an empty text.
                const auto found = c.environment.find(name);
                return found == c.environment.end() ? std::string() : found->second;
            },
            [&catalogs](const std::string& language) {
                return std::find(catalogs.begin(), catalogs.end(), language) != catalogs.end();
            });
        EXPECT_EQ(c.chosen, chosen) << row;
    }
}

// English, asked for or under a C locale, needs no catalog: none is looked for.
TEST(LanguageChoice, EnglishLooksForNoCatalog)
{
    for (const std::map<std::string, std::string>& environment :
         std::vector<std::map<std::string, std::string>>{{{"LANG", "en_US.UTF-8"}},
                                                         {{"LANGUAGE", "en:de"}},
                                                         {{"LANGUAGE", "de"}, {"LC_ALL", "C"}},
                                                         {}})
    {
        bool looked = false;
        // The search notes that it was called and claims to find whatever it is asked for. A
        // needless search therefore sets the flag and may also bring back a language other than
        // the empty one.
        const std::string chosen = ChosenLanguage(
            [&environment](const char* name) {
                const auto found = environment.find(name);
                return found == environment.end() ? std::string() : found->second;
            },
            [&looked](const std::string&) { return looked = true; });
        EXPECT_EQ("", chosen);
        // The message is the number of variables, 1, 1, 2 and 0 in the order of the rows, so a 1
        // leaves open which of the first two failed.
        EXPECT_FALSE(looked) << environment.size();
    }
}
} // namespace
