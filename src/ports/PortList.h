#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

// What the system says about the device behind a listed port: the short description in the
// selector's items, the full details in its tooltip and in tarvex-cli. Read from the system's
// records (sysfs on Linux, the device records on Windows) without opening any port; see
// ports/PortDetails.h.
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
    // Where the adapter is plugged in, for usb-path:LOCATION: the USB device's kernel name on
    // Linux (1-1.3); on Windows the system's location path with / where it writes #.
    std::string location;
};

// A serial port as discovered, with what is known of the device behind it.
struct PortEntry
{
    std::string name; // /dev/ttyUSB0, COM3: with kPortPathPrefix before it, what the link opens
    // The table's name of the device behind it: its driver (or the name itself) on Linux, the
    // registry's \Device\Serial0 on Windows.
    std::string device;
    PortDetails details{}; // empty until the port is described
};
using PortList = std::vector<PortEntry>;

inline bool operator==(const PortDetails& a, const PortDetails& b)
{
    return std::tie(a.description, a.manufacturer, a.vid, a.pid, a.serial, a.driver, a.byId,
                    a.adapterPort, a.location) == std::tie(b.description, b.manufacturer, b.vid,
                                                           b.pid, b.serial, b.driver, b.byId,
                                                           b.adapterPort, b.location);
}
inline bool operator!=(const PortDetails& a, const PortDetails& b)
{
    return !(a == b);
}
inline bool operator==(const PortEntry& a, const PortEntry& b)
{
    return a.name == b.name && a.device == b.device && a.details == b.details;
}
inline bool operator!=(const PortEntry& a, const PortEntry& b)
{
    return !(a == b);
}

// Where the system lists its serial ports.
extern const char* const kSystemPortTable;

// What goes before a port's name to make the path that the link opens.
extern const char* const kPortPathPrefix;

// Fills the list from the system's table of serial ports under tableRoot, in the platform's
// order (see port_table::ReadPortTable); the fallback names when the table is present but lists
// no usable port. The entries are not described yet (see DescribePorts).
void ListSerialPorts(PortList& ports, const std::string& tableRoot = kSystemPortTable);
