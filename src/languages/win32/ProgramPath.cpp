#include "languages/ProgramPath.h"

#include <windows.h>

#include <vector>

std::string ProgramPath()
{
    std::vector<wchar_t> room(MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, room.data(),
                                                static_cast<DWORD>(room.size()));
        if (length == 0)
            return {};
        if (length < room.size())
        {
            const int size = WideCharToMultiByte(CP_UTF8, 0, room.data(), static_cast<int>(length),
                                                 nullptr, 0, nullptr, nullptr);
            std::string path(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
            if (size > 0)
                WideCharToMultiByte(CP_UTF8, 0, room.data(), static_cast<int>(length), &path[0],
                                    size, nullptr, nullptr);
            return path;
        }
        if (room.size() >= 32768)
            return {};
        room.resize(room.size() * 2);
    }
}
