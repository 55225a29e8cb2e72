/*
 * Gives an empty string for every path, without looking at it.
 */
#include "cli/PathLinks.h"

std::string WhereLinksLead(const std::string&)
{
    return {};
}
