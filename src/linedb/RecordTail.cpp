/*
 * Picks up the new lines of a growing file by comparing its size with a remembered byte offset.
 * Each Read opens the file anew, seeks to that offset and hands lines to the callback, moving the
 * offset past a line just before giving it. Bytes after the last newline stay uncounted unless the
 * caller asks for them, so the next Read meets them again from their start.
 */
#include "linedb/RecordTail.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/Texts.h"

namespace
{
std::uint64_t SizeOf(const std::string& path, bool& there)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    there = !error;
    return error ? 0 : static_cast<std::uint64_t>(size);
}
} // namespace

std::string CannotOpenText(const std::string& path, int error)
{
    const std::string cannotOpen = Translated(TextLanguage::User, N_("cannot open"));
    return path + ": " + (error != 0 ? cannotOpen + ": " + std::strerror(error) : cannotOpen);
}

bool RecordTail::Read(std::size_t max, bool partToo,
                      const std::function<void(std::string_view, std::uint64_t)>& each,
                      std::string& reason)
{
    bool there = false;
    const std::uint64_t size = SizeOf(m_path, there);
    if (!there)
        return true;
    if (size < m_offset)
    {
        m_offset = 0;
        m_line = 0;
    }
    if (size == m_offset || max == 0)
        return true;
    // Cleared so that an error left by an earlier call is not told as the reason for this one.
    errno = 0;
    std::ifstream stream(std::filesystem::u8path(m_path), std::ios::binary);
    if (!stream)
    {
        reason = CannotOpenText(m_path, errno);
        return false;
    }
    stream.seekg(static_cast<std::streamoff>(m_offset));
    std::string buffer(std::size_t{64} * 1024, '\0');
    std::string line;
    std::size_t given = 0;
    std::uint64_t at = m_offset;
    while (given < max && stream)
    {
        stream.read(&buffer[0], static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(stream.gcount());
        if (got == 0)
            break;
        std::size_t from = 0;
        while (given < max)
        {
            // The buffer keeps old bytes behind a short read, so a newline found at got or later
            // is not part of this one.
            const std::size_t end = buffer.find('\n', from);
            if (end == std::string::npos || end >= got)
            {
                line.append(buffer, from, got - from);
                break;
            }
            line.append(buffer, from, end - from);
            // line may have been gathered over several blocks, so its size plus the newline is the
            // full step: "ab\ncd\n" read from 0 gives 3, then 6.
            at += line.size() + 1;
            m_offset = at;
            ++given;
            each(line, ++m_line);
            line.clear();
            from = end + 1;
        }
        if (given >= max)
            break;
    }
    if (stream.bad())
    {
        reason = m_path + ": " + Translated(TextLanguage::User, N_("cannot read"));
        return false;
    }
    // Only at the true end of the file is the rest an unfinished line.
    if (given < max && partToo && !line.empty() && stream.eof())
    {
        m_offset = at + line.size();
        each(line, ++m_line);
    }
    return true;
}
