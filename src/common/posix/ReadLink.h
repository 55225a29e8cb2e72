#pragma once

// Where a symbolic link points, read the one way every Linux floor reads it.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

// The link's target as written in it, relative to dir (AT_FDCWD: the working folder); "" when
// path is no link or its target does not fit the system's longest path.
inline std::string ReadLinkAt(int dir, const std::string& path)
{
    char target[4096];
    const ssize_t length = ::readlinkat(dir, path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
        return {};
    return {target, static_cast<std::size_t>(length)};
}
