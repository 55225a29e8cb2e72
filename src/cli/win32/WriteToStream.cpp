// A console is written in UTF-16 through WriteConsoleW, which shows every character whatever
// the console's code page; the code page itself is the user's and stays. A file or a pipe gets
// the UTF-8 bytes through the C runtime, as before, with its line ends.

#include "cli/StandardStreams.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include <windows.h>

#include "common/win32/Utf16.h"

namespace
{
// WriteConsoleW takes a limited amount per call on older systems.
constexpr std::size_t kConsolePiece = 8192;

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

bool WriteWide(HANDLE console, const std::wstring& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        std::size_t piece = std::min(kConsolePiece, text.size() - done);
        // A pair of surrogates stays together.
        if (piece < text.size() - done && IS_HIGH_SURROGATE(text[done + piece - 1]))
            --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(piece), &written,
                           nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool WriteToConsole(HANDLE console, const char* text, std::size_t size)
{
    while (size > 0)
    {
        // In pieces that end on a whole character; bytes that are no UTF-8 show as U+FFFD.
        std::size_t piece = std::min<std::size_t>(size, INT_MAX / 2);
        if (piece < size)
            piece = WholeUtf8Length(text, piece);
        if (!WriteWide(console, Utf16FromUtf8(text, piece)))
            return false;
        text += piece;
        size -= piece;
    }
    return true;
}
} // namespace

bool WriteToStream(StandardStream stream, const char* text, std::size_t size)
{
    const bool output = stream == StandardStream::Output;
    std::FILE* file = output ? stdout : stderr;
    const HANDLE handle = GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (IsConsole(handle))
        return std::fflush(file) == 0 && WriteToConsole(handle, text, size);
    return std::fwrite(text, 1, size, file) == size && std::fflush(file) == 0;
}
