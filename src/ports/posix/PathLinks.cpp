/*
 * Resolves a path's symbolic links; empty when that fails.
 */
#include "ports/PathLinks.h"

#include <cstdlib>

std::string WhereLinksLead(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    // Given a null buffer, realpath mallocs the result.
    std::free(resolved);
    return result;
}
