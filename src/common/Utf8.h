#pragma once

// UTF-8 as every text from outside (a device, a label, a file) is taken: well-formed sequences
// are kept, anything else (stray bytes, overlong forms, surrogates, values beyond Unicode) is
// one replacement character per byte.

#include <cstddef>
#include <string>
#include <vector>

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The length of the well-formed sequence that starts at text[pos], or 0 when none does.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t pos);

std::vector<char32_t> DecodeUtf8(const std::string& text);
void AppendUtf8(char32_t c, std::string& out);

// The text with each byte of what is no well-formed UTF-8 replaced, as DecodeUtf8 takes it.
std::string ValidUtf8(const std::string& text);

// How many characters a well-formed text holds (as ValidUtf8 or AppendUtf8 leave it).
std::size_t Utf8Length(const std::string& valid);

// Code points that are not text to show: C0 and C1 controls, DEL, the line and paragraph
// separators and the bidirectional overrides and isolates, which could make a text read as
// another.
bool IsControlCharacter(char32_t c);
