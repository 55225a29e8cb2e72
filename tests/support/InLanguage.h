#pragma once

// The process set up as a window program sets itself up, for LANGUAGE and LANG, with the
// catalogs the build made (in catalogDir); English again when it goes.

#include <string>
#include <utility>
#include <vector>

class InLanguage
{
public:
    InLanguage(const char* language, const char* locale, const char* catalogDir);
    ~InLanguage();
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;

private:
    void Keep(const char* name);

    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_environment;
    std::string m_locale;
};
