#pragma once

// Sets the program up in the user's language (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; on
// Windows the display language) with the catalog of its text domain, points the floors'
// translator (common/Texts.h) at it and names it in UserLanguage() (common/UserLanguage.h).
// Without a catalog for that language, every text stays English. Call once, before the first
// text is made.

#include <functional>
#include <string>
#include <vector>

// domain: "tarvex-programmer" or "tarvex-cli". The catalogs are looked for in
// <dir>/<lang>/LC_MESSAGES/<domain>.mo for each of CatalogFolders().
// withToolkitWords: also the toolkit's own catalog, for its standard buttons (the window); a
// program that shows none (tarvex-cli) is spared the search for it at every start.
void SetUpLanguages(const char* domain, bool withToolkitWords = true);

// Where catalogs are looked for, beside the toolkit's own places: the folder "locale" beside the
// program (the build tree, Windows) and "../share/locale" from it (an installed program).
std::vector<std::string> CatalogFolders();

// The language to speak, as gettext reads the environment: the first of LANGUAGE's list
// ("de:fr") that has a catalog, then the locale's (LC_ALL, else LC_MESSAGES,
// else LANG); "de_AT.UTF-8" is taken as de_AT, else de. Empty for English: an English entry
// comes first, none has a catalog, or the locale is named C or POSIX, which is how a script
// asks for English words (a locale that is unset or C.UTF-8 is no such request).
// environment: the variable's value, empty when unset; hasCatalog: whether a language has one,
// asked only of a language that is not English.
std::string ChosenLanguage(const std::function<std::string(const char* name)>& environment,
                           const std::function<bool(const std::string& language)>& hasCatalog);
