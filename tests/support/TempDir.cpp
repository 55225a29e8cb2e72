/*
 * Makes uniquely named directories with mkdtemp and deletes them with their contents when the
 * owning object goes; RunStateHome also points XDG_STATE_HOME at its directory.
 */
#include "support/TempDir.h"
#include "support/TestMain.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

bool RemoveTree(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return !error;
}

TempDir::TempDir(const std::string& prefix)
{
    // mkdtemp writes the chosen name over the X's, so the pattern itself becomes the path.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("cannot make a temporary directory " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

RunStateHome::RunStateHome()
{
    char pattern[] = "/tmp/tarvex-state-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern))
    {
        m_path = dir;
        ::setenv("XDG_STATE_HOME", dir, 1);
    }
    else
    {
        // No record must reach the user's own folder: a path that cannot be made.
        ::setenv("XDG_STATE_HOME", "/proc/tarvex-no-state-home", 1);
    }
}

RunStateHome::~RunStateHome()
{
    // Empty when mkdtemp failed, and then there is nothing to remove.
    if (!m_path.empty())
        RemoveTree(m_path);
}
