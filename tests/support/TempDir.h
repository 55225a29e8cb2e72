#pragma once

// Temporary directories under /tmp that go again with everything in them, so that a test run
// leaves nothing behind on the machine.

#include <string>

// Removes a directory tree; symbolic links in it are removed, never followed. False when
// something stayed.
bool RemoveTree(const std::string& path);

// A fresh directory /tmp/<prefix>-XXXXXX for the lifetime of the object.
class TempDir
{
public:
    // Throws std::runtime_error when the directory cannot be made.
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
