/*
 * Asks Windows for the running program's path, in a buffer that grows until it fits.
 */
#include "languages/ProgramPath.h"

#include <windows.h>

#include <vector>

#include "common/win32/Utf16.h"

std::string ProgramPath()
{
    std::vector<wchar_t> room(MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, room.data(),
                                                static_cast<DWORD>(room.size()));
        if (length == 0)
            return {};
        // A length equal to the room means a cut-off path: 260 characters, then 520.
        if (length < room.size())
            return Utf8FromUtf16(room.data(), length);
        if (room.size() >= 32768)
            return {};
        room.resize(room.size() * 2);
    }
}
