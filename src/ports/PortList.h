#pragma once

#include <string>
#include <utility>
#include <vector>

// A serial port as discovered: first its name (the path that Open takes), then the name of
// the device behind it.
using PortEntry = std::pair<std::string, std::string>;
using PortList = std::vector<PortEntry>;

// Where the system lists its serial ports.
extern const char* const kSystemPortTable;

// What goes before a port's name to make the path that the link opens.
extern const char* const kPortPathPrefix;

// Fills the list from the system's table of serial ports under tableRoot, in the platform's
// order (see port_table::ReadPortTable); the fallback names when the table is present but lists
// no usable port.
void ListSerialPorts(PortList& ports, const std::string& tableRoot = kSystemPortTable);
