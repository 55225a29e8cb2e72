// The tests' settings homes on Linux: a fresh XDG_CONFIG_HOME per test, removed again.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/FreshConfigHome.h"
#include "support/TempDir.h"

namespace
{
// The settings homes this process made, removed again by RemoveFreshConfigHomes or, at the
// latest, when the process ends; never by a forked child, whose parent still uses them.
class FreshHomes
{
public:
    ~FreshHomes() { RemoveAll(); }
    void Add(const std::string& dir) { m_dirs.push_back(dir); }
    void RemoveAll()
    {
        if (::getpid() != m_owner)
            return;
        for (const std::string& dir : m_dirs)
            RemoveTree(dir);
        m_dirs.clear();
    }

private:
    pid_t m_owner = ::getpid();
    std::vector<std::string> m_dirs;
};

FreshHomes& Homes()
{
    static FreshHomes homes;
    return homes;
}
} // namespace

std::string UseFreshConfigHome()
{
    char pattern[] = "/tmp/tarvex-config-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
    {
        ADD_FAILURE() << "cannot make a settings home";
        return {};
    }
    Homes().Add(dir);
    setenv("XDG_CONFIG_HOME", dir, 1);
    return dir;
}

void RemoveFreshConfigHomes()
{
    Homes().RemoveAll();
}
