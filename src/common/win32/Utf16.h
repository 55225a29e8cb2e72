#pragma once

// The program's texts are UTF-8 everywhere; Windows' wide calls take and give UTF-16. The one
// conversion both ways, for every floor that calls them. Bytes that are no UTF-8, and unpaired
// surrogates, become U+FFFD.

#include <cstddef>
#include <string>

std::wstring Utf16FromUtf8(const char* text, std::size_t length);
std::wstring Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const wchar_t* text, std::size_t length);
std::string Utf8FromUtf16(const std::wstring& text);
