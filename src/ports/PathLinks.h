#pragma once

#include <string>

// Where a path leads once every link on the way is followed; "" when it leads nowhere, or where
// the system has no such links to follow (Windows names its ports COMn, never by a link).
std::string WhereLinksLead(const std::string& path);
