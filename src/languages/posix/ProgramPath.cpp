/*
 * Finds the running program's path through Linux's /proc/self/exe link.
 */
#include "languages/ProgramPath.h"

#include "common/posix/ReadLink.h"

std::string ProgramPath()
{
    return ReadLinkAt(AT_FDCWD, "/proc/self/exe");
}
