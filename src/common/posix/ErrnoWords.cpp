#include "common/ErrnoWords.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

// POSIX's header, for newlocale and locale_t, which <clocale> need not declare.
#include <locale.h> // NOLINT(modernize-deprecated-headers)

namespace
{
std::atomic<locale_t> g_users{static_cast<locale_t>(nullptr)};

locale_t English()
{
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return english;
}
} // namespace

std::string ErrnoWords(int error, TextLanguage language)
{
    const locale_t users = g_users.load();
    const locale_t locale =
        language == TextLanguage::User && users != static_cast<locale_t>(nullptr) ? users
                                                                                  : English();
    if (locale == static_cast<locale_t>(nullptr))
        return "error " + std::to_string(error);
    return ::strerror_l(error, locale);
}

void SpeakErrnoWordsInUsersLanguage()
{
    if (g_users.load() != static_cast<locale_t>(nullptr))
        return;
    // The messages' category from the environment; the character set UTF-8 whatever the user's
    // is, since every text here is UTF-8 (the C library converts its catalog's words to it).
    const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr))
        return;
    // Under the C locale the C library ignores LANGUAGE, which the program follows all the same:
    // C.UTF-8's messages then, for which it does not.
    const auto value = [](const char* name)
    {
        const char* text = std::getenv(name);
        return std::string(text != nullptr ? text : "");
    };
    std::string messages = value("LC_ALL");
    if (messages.empty())
        messages = value("LC_MESSAGES");
    if (messages.empty())
        messages = value("LANG");
    if (messages.empty() || messages == "C" || messages == "POSIX")
    {
        g_users.store(utf8);
        return;
    }
    const locale_t users = ::newlocale(LC_MESSAGES_MASK, "", utf8);
    if (users == static_cast<locale_t>(nullptr))
    {
        // The user's locale is not generated: English, as the C library itself would fall back.
        ::freelocale(utf8);
        return;
    }
    g_users.store(users);
}
