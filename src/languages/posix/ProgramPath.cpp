#include "languages/ProgramPath.h"

#include <unistd.h>

#include <vector>

std::string ProgramPath()
{
    std::vector<char> room(4096);
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", room.data(), room.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < room.size())
            return {room.data(), static_cast<std::size_t>(length)};
        if (room.size() >= (std::size_t{1} << 20))
            return {};
        room.resize(room.size() * 2);
    }
}
