#pragma once

// How GoogleTest shows a listed port in a failure: its two names, and a description if any,
// instead of the entry's bytes.

#include <ostream>

#include "ports/PortList.h"

inline void PrintTo(const PortEntry& port, std::ostream* out)
{
    *out << "{\"" << port.name << "\", \"" << port.device << "\"";
    if (!port.details.description.empty())
        *out << ", \"" << port.details.description << "\"";
    *out << "}";
}
