#pragma once

// Describing the listed ports, and the texts made of their details (PortDetails, in
// ports/PortList.h).

#include <cstddef>
#include <string>

#include "ports/PortList.h"

// Where the system keeps stable names that lead to the ports: /dev/serial/by-id on Linux; empty
// where there is no such place.
extern const char* const kPortByIdDir;

// The longest description an item shows; a longer one is cut and ends in "...".
constexpr std::size_t kDescriptionLimit = 32;

// Fills every entry's details from the system's records, in place of what they held. A port the
// system has no record of (a built-in port, a fallback name) gets empty details.
// byIdDir is where the system keeps its stable links to the ports (Linux; unused on Windows).
void DescribePorts(PortList& ports, const std::string& tableRoot = kSystemPortTable,
                   const std::string& byIdDir = kPortByIdDir);

// As DescribePorts, but only what the items show: the description and adapterPort (on Linux; the
// Windows records give every detail at once). The window lists the ports each time the
// selector opens, and needs the rest for the selected port alone.
void DescribePortItems(PortList& ports, const std::string& tableRoot = kSystemPortTable);

// Adds to one port's details from DescribePortItems everything DescribePorts would give it.
void CompletePortDetails(PortEntry& port, const std::string& tableRoot = kSystemPortTable,
                         const std::string& byIdDir = kPortByIdDir);

// The selector's item for a port: "name (description)", or the name alone without a description.
std::string PortItemText(const PortEntry& port);

// The selector's tooltip: every detail known of the selected port (an index into ports), or how
// many ports are listed when selected is negative.
std::string PortTooltipText(const PortList& ports, int selected);
std::string PortTooltipText(const PortEntry& port);

// The description of one of several ports of an adapter: the adapter's description with the
// port's own interface name, or with " port N"; cut to kDescriptionLimit, the part kept whole.
std::string AdapterPortDescription(const std::string& adapter, const std::string& part);

// A text from a device made safe to show: control characters dropped, invalid UTF-8 replaced, and
// cut to limit characters (ending in "...") when longer; limit 0 keeps the length.
std::string CleanDeviceText(const std::string& text, std::size_t limit = 0);
