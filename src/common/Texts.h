#pragma once

// The words the floors below the front ends give the user, written in English in the code and
// translated through whichever catalog the running program set up: the floors know no toolkit,
// so each program points the translator at its own. What scripts and files read (a record, the
// --json output) asks for TextLanguage::English and gets the words as written here.

#include <initializer_list>
#include <string>

// Marks a text for xgettext and leaves it as it is: for texts kept in constants and translated
// where they are used.
#ifndef N_
#define N_(text) text
#endif

enum class TextLanguage
{
    User,   // the language the program was set up in
    English // the words as written, for what scripts and files read
};

// Translates an English text of the catalogs; returns it unchanged when it has no translation.
using TextTranslator = std::string (*)(const char* english);
// Translates the singular or plural form for count; returns the English form when none.
using PluralTranslator = std::string (*)(const char* singular, const char* plural,
                                         unsigned long count);

// Sets both translators; null ones restore English.
void SetTextTranslators(TextTranslator text, PluralTranslator plural);

// xgettext keywords: Translated:2, TranslatedPlural:2,3.
std::string Translated(TextLanguage language, const char* english);
std::string TranslatedPlural(TextLanguage language, const char* singular, const char* plural,
                             unsigned long count);

// Puts the arguments into a translated pattern in place of its printf-style %s, or %N$s where a
// language needs another order; %% is a percent sign. The catalogs' format checks keep the
// translations' directives those of the English pattern, so a stray % is left as it is.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments);

// The one translate-then-format step: the pattern in language, its arguments put in.
std::string TextIn(TextLanguage language, const char* english,
                   std::initializer_list<std::string> arguments = {});

// A text in English, for records, scripts and --json, and in the user's language, for a person.
struct BothTexts
{
    std::string english;
    std::string told;

    bool Empty() const { return english.empty(); }
    BothTexts& operator+=(const BothTexts& more);
};

BothTexts InBoth(const char* english, std::initializer_list<std::string> arguments = {});

// A reason on one line, for a record's error and a station's line: each run of line breaks (CR,
// LF or both) inside the text becomes "; ", or just a space after a sentence's full stop, so that
// two sentences are never joined by ".;", and nothing after a blank; breaks at either end go.
std::string OneLine(const std::string& text);

// Whether two texts are equal with A to Z taken as a to z (port names, socket names); other
// bytes must be equal.
bool SameIgnoringCase(const std::string& a, const std::string& b);
