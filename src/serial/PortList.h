#pragma once

#include <string>
#include <utility>
#include <vector>

// A serial port as discovered: first its name (the path that Open takes), then the name of
// the device behind it.
using PortEntry = std::pair<std::string, std::string>;
using PortList = std::vector<PortEntry>;

// Where the kernel lists the tty devices.
extern const char* const kSystemPortTable;

// Fills the list from the system's table of serial ports under tableRoot, in the table's
// order; the fallback names when the table is present but lists no usable port.
void ListSerialPorts(PortList& ports, const std::string& tableRoot = kSystemPortTable);
