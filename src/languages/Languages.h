#pragma once

// Sets the program up in the user's language (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG; on
// Windows the display language) with the catalog of its text domain, and points the floors'
// translator (common/Texts.h) at it. Without a catalog for that language, every text stays
// English. Call once, before the first text is made.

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
