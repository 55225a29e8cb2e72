/*
 * Picks the words for a reader and fills in their arguments. A text goes through the translator
 * that the program set, or stays English when none is set or English is asked for, and FormatText
 * then puts the arguments into the result. The two translators are shared by the whole process, so
 * a text built before SetTextTranslators runs comes out in English.
 */
#include "common/Texts.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace
{
TextTranslator g_text = nullptr;
PluralTranslator g_plural = nullptr;
} // namespace

void SetTextTranslators(TextTranslator text, PluralTranslator plural)
{
    g_text = text;
    g_plural = plural;
}

std::string Translated(TextLanguage language, const char* english)
{
    if (language == TextLanguage::English || g_text == nullptr)
        return english;
    return g_text(english);
}

std::string TranslatedPlural(TextLanguage language, const char* singular, const char* plural,
                             unsigned long count)
{
    // Without a catalog the English rule holds: only 1 takes the singular, so 0 gets the plural.
    if (language == TextLanguage::English || g_plural == nullptr)
        return count == 1 ? singular : plural;
    return g_plural(singular, plural, count);
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments)
{
    const std::vector<std::string> values(arguments);
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        // A % that ends the pattern has no directive after it and is copied like other characters.
        if (pattern[i] != '%' || i + 1 >= pattern.size())
        {
            text += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%')
        {
            text += '%';
            ++i;
            continue;
        }
        // A %s with no argument left falls through to the end of the loop and stays in the text as
        // written.
        if (pattern[i + 1] == 's' && next < values.size())
        {
            text += values[next++];
            ++i;
            continue;
        }
        // %N$s: the Nth argument, counted from 1.
        std::size_t end = i + 1;
        std::size_t position = 0;
        // The bound of 100 ends the loop after three significant digits at the latest, so a long
        // run of digits cannot overflow position.
        while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9' && position < 100)
            position = position * 10 + static_cast<std::size_t>(pattern[end++] - '0');
        if (position >= 1 && position <= values.size() && end + 1 < pattern.size() &&
            pattern[end] == '$' && pattern[end + 1] == 's')
        {
            // A numbered directive leaves next alone: with arguments a and b, "%2$s %s" gives "b
            // a".
            text += values[position - 1];
            i = end + 1;
            continue;
        }
        text += pattern[i];
    }
    return text;
}

std::string TextIn(TextLanguage language, const char* english,
                   std::initializer_list<std::string> arguments)
{
    return FormatText(Translated(language, english), arguments);
}

BothTexts& BothTexts::operator+=(const BothTexts& more)
{
    english += more.english;
    told += more.told;
    return *this;
}

BothTexts InBoth(const char* english, std::initializer_list<std::string> arguments)
{
    return {TextIn(TextLanguage::English, english, arguments),
            TextIn(TextLanguage::User, english, arguments)};
}

std::string OneLine(const std::string& text)
{
    std::string line;
    bool inBreak = false;
    for (const char c : text)
    {
        if (c == '\n' || c == '\r')
        {
            inBreak = true;
            continue;
        }
        // The separator waits for the next character after the break, so breaks at the end add
        // nothing: "a\r\n\r\nb\n" becomes "a; b".
        if (inBreak && !line.empty() && line.back() != ' ')
            line += line.back() == '.' ? " " : "; ";
        inBreak = false;
        line += c;
    }
    return line;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // can be; hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
