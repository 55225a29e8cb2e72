#pragma once

// The system's user and group databases (getpwuid_r and its kin), read the one way every Linux
// floor reads them.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

// A record is read into room that doubles until it fits: the size that sysconf suggests (1 KiB
// on glibc) is far too small for a group of a hundred members or more, and a record that does
// not fit reads as no record at all. Bounded against a database that keeps answering ERANGE.
constexpr std::size_t kDatabaseRecordRoomLimit = std::size_t{1} << 24;

// Calls read(room, size) with ever more room while it answers ERANGE; what it answered last.
// sizeName: _SC_GETPW_R_SIZE_MAX or _SC_GETGR_R_SIZE_MAX.
template <typename Read> int ReadDatabaseRecord(int sizeName, const Read& read)
{
    const long suggested = ::sysconf(sizeName);
    std::vector<char> room(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    for (;;)
    {
        const int result = read(room.data(), room.size());
        if (result != ERANGE || room.size() >= kDatabaseRecordRoomLimit)
            return result;
        room.resize(room.size() * 2);
    }
}
