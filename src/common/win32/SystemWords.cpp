/*
 * Asks Windows for an error's message and returns it as UTF-8 with trailing line ends and spaces
 * cut off.
 */
#include "common/win32/SystemWords.h"

#include <windows.h>

#include "common/win32/Utf16.h"

std::string WindowsSystemWords(unsigned long error, unsigned short language)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the call finds no message, length is 0 and the conversion returns an empty string
    // without reading text.
    std::string words = Utf8FromUtf16(text, length);
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}
