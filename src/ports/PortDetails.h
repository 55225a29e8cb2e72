#pragma once

// What the system says about the device behind each listed port: the short description in the
// selector's items, the full details in its tooltip and in tarvex-cli. Read from the system's
// records (sysfs on Linux, the device records on Windows) without opening any port.

#include <cstddef>
#include <string>
#include <vector>

#include "ports/PortList.h"

struct PortDetails
{
    // All texts are clean UTF-8 (see CleanDeviceText); empty when unknown.
    std::string description; // short, at most kDescriptionLimit characters
    std::string manufacturer;
    std::string vid; // four lower-case hex digits, as the system writes them
    std::string pid;
    std::string serial; // the adapter's USB serial number
    std::string driver; // the kernel driver on Linux, the device's service on Windows
    std::string byId;   // the /dev/serial/by-id/ name that leads to the port (Linux)
    // N of usb:SERIAL/N: from 1 in interface order when the adapter has several ports; 0 for an
    // adapter with one, a built-in port, and where the system does not tell (Windows)
    std::size_t adapterPort = 0;
};
using PortDetailsList = std::vector<PortDetails>;

// Where the system keeps stable names that lead to the ports: /dev/serial/by-id on Linux; empty
// where there is no such place.
extern const char* const kPortByIdDir;

// The longest description an item shows; a longer one is cut and ends in "...".
constexpr std::size_t kDescriptionLimit = 32;

// One record for each entry of ports, in the same order: item i, entry i, details i. A port the
// system has no record of (a built-in port, a fallback name) gets empty details.
// byIdDir is where the system keeps its stable links to the ports (Linux; unused on Windows).
PortDetailsList DescribePorts(const PortList& ports,
                              const std::string& tableRoot = kSystemPortTable,
                              const std::string& byIdDir = kPortByIdDir);

// As DescribePorts, but only what the items show: the description and adapterPort (on Linux; the
// Windows records give every detail at once). The window lists the ports each time the
// selector opens, and needs the rest for the selected port alone.
PortDetailsList DescribePortItems(const PortList& ports,
                                  const std::string& tableRoot = kSystemPortTable);

// Adds to one port's details from DescribePortItems everything DescribePorts would give it.
void CompletePortDetails(const PortEntry& port, PortDetails& details,
                         const std::string& tableRoot = kSystemPortTable,
                         const std::string& byIdDir = kPortByIdDir);

// The selector's item for a port: "name (description)", or the name alone without a description.
std::string PortItemText(const PortEntry& port, const PortDetails& details);

// The selector's tooltip: every detail known of the selected port (selected is an index into
// ports and details), or how many ports are listed when selected is negative.
std::string PortTooltipText(const PortList& ports, const PortDetailsList& details, int selected);
std::string PortTooltipText(const PortEntry& entry, const PortDetails& port);

// The description of one of several ports of an adapter: the adapter's description with the
// port's own interface name, or with " port N"; cut to kDescriptionLimit, the part kept whole.
std::string AdapterPortDescription(const std::string& adapter, const std::string& part);

// A text from a device made safe to show: control characters dropped, invalid UTF-8 replaced, and
// cut to limit characters (ending in "...") when longer; limit 0 keeps the length.
std::string CleanDeviceText(const std::string& text, std::size_t limit = 0);
