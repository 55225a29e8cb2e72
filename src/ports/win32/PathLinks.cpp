/*
 * Answers every path with an empty string and consults nothing on the system.
 */
#include "ports/PathLinks.h"

std::string WhereLinksLead(const std::string&)
{
    return {};
}
