#include "common/win32/Utf16.h"

#include <windows.h>

std::string Utf8FromUtf16(const wchar_t* text, std::size_t length)
{
    const int wide = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wide, &out[0], size, nullptr, nullptr);
    return out;
}
