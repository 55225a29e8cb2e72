#pragma once

// A record file read from where the last read stopped, so that a push that goes on (--watch)
// reads each line once however long the file grows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// "PATH: cannot open: REASON" in the user's language, for errno's error (0: none known).
std::string CannotOpenText(const std::string& path, int error);

class RecordTail
{
public:
    explicit RecordTail(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // Gives at most max lines after the last one read, each without its end and with its line
    // number. A last line still without its end is given too when partToo, else left for the
    // next read (another program may be writing it). A file that got shorter is read again
    // from its start. False with the reason (in the user's language) when it cannot be read;
    // a file that is not there yet has nothing to give.
    bool Read(std::size_t max, bool partToo,
              const std::function<void(std::string_view line, std::uint64_t number)>& each,
              std::string& reason);

private:
    std::string m_path;
    std::uint64_t m_offset = 0; // just after the last line given
    std::uint64_t m_line = 0;   // its number
};
