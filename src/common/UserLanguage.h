#pragma once

// The language the user chose for the program's words, as the catalogs name it ("de",
// "zh_CN"); empty for English. Set once where the program sets up its languages
// (languages/Languages.h), so that words from outside the catalogs, such as the system's
// reason for an error, can follow the same choice on any floor.

#include <string>

inline std::string& UserLanguage()
{
    static std::string language;
    return language;
}
