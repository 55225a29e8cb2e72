/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call only measures the result, the
 * second fills a string of that size. The string overloads pass their data and size on, so
 * embedded nulls are converted too.
 */
#include "common/win32/Utf16.h"

#include <windows.h>

std::wstring Utf16FromUtf8(const char* text, std::size_t length)
{
    // Windows refuses a length of 0 as an error, so empty input is answered here.
    if (length == 0)
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), &wide[0], size);
    return wide;
}

std::wstring Utf16FromUtf8(const std::string& text)
{
    return Utf16FromUtf8(text.data(), text.size());
}

std::string Utf8FromUtf16(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &narrow[0], size, nullptr,
                        nullptr);
    return narrow;
}

std::string Utf8FromUtf16(const std::wstring& text)
{
    return Utf8FromUtf16(text.data(), text.size());
}
