#pragma once

// What port discovery asks of the operating system: its table of serial ports, record by
// record. One implementation per platform, chosen by the build; the list rules stay in
// PortList.cpp.

#include <string>

#include "ports/PortList.h"

namespace port_table
{
// Appends the port of every usable record under tableRoot, in the platform's order (by name in
// NaturalLess's order on Linux, the registry's own on Windows); false when there is no table at
// all (as opposed to one that lists nothing usable).
bool ReadPortTable(const std::string& tableRoot, PortList& ports);

// Offered when the table is there but lists no usable port.
extern const char* const kFallbackPortNames[4];
} // namespace port_table
