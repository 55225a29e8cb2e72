#pragma once

// Windows' UTF-16 as the UTF-8 that every text here is.

#include <cstddef>
#include <string>

// The length characters at text as UTF-8; a lone surrogate becomes a replacement character.
std::string Utf8FromUtf16(const wchar_t* text, std::size_t length);
