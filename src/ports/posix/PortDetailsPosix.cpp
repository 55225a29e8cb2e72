// What Linux knows of the device behind each port, read from sysfs and /dev/serial/by-id
// without opening any port: a USB adapter's strings and ids, its interfaces, its driver.

#include "ports/PortDetails.h"

#include "PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

const char* const kPortByIdDir = "/dev/serial/by-id";

namespace
{
// From a port's device up to its USB device: a usb-serial port, its interface, the device. A
// little headroom for drivers that add a level; a port that is not on USB stops there.
const int kLevelsToUsbDevice = 8;

// sysfs attributes are at most a page.
const std::size_t kAttributeRoom = 4096;

// The texts a tooltip shows beside the short description; USB strings hold at most 126.
const std::size_t kDetailLimit = 128;

// A small attribute file's text without its final newline; false when there is none.
bool ReadAttribute(int dir, const char* name, std::string& text)
{
    const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[kAttributeRoom];
    const ssize_t length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length < 0)
        return false;
    text.assign(buffer, static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return true;
}

std::string ReadText(int dir, const char* name, std::size_t limit = kDetailLimit)
{
    std::string text;
    ReadAttribute(dir, name, text);
    return CleanDeviceText(text, limit);
}

struct UsbPort
{
    std::size_t index;               // in the port list
    std::pair<dev_t, ino_t> adapter; // which USB device
    std::string interfacePath;       // under the table; read only for adapters with several ports
    long interfaceNumber;
    std::string interfaceName;
    std::string ttyName;
    std::string base; // the adapter's own description
};

// The port's name in the table ("ttyUSB0" for /dev/ttyUSB0), or empty for a path the table
// cannot hold.
std::string TableName(const std::string& path)
{
    if (path.compare(0, std::strlen(kDevicePrefix), kDevicePrefix) != 0)
        return {};
    std::string name = path.substr(std::strlen(kDevicePrefix));
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
        return {};
    return name;
}

// The port's USB device: the first directory up from the port's device that has an idVendor.
// The walk starts above the port's own device: USB drivers bind to interfaces, so a tty's device
// is an interface or a port below one, never the USB device itself. The listing runs each time
// the selector opens, so each level costs one call, and the one that finds idVendor also tells
// one USB device from another (the attribute's own identity).
class UsbDevice
{
public:
    UsbDevice(int table, const std::string& name) : m_table(table), m_path(name + "/device/..")
    {
        for (int level = 1; level < kLevelsToUsbDevice; ++level)
        {
            struct stat info;
            if (::fstatat(m_table, Path("idVendor").c_str(), &info, 0) == 0)
            {
                m_identity = {info.st_dev, info.st_ino};
                m_found = true;
                return;
            }
            m_path += "/..";
        }
    }

    bool Found() const { return m_found; }
    // The directory just below the USB device on the way from the port: its interface.
    std::string InterfacePath() const { return m_path.substr(0, m_path.size() - 3); }
    std::string Text(const char* attribute) const
    {
        return ReadText(m_table, Path(attribute).c_str());
    }
    // Which USB device it is, for telling the ports of one adapter.
    std::pair<dev_t, ino_t> Identity() const { return m_identity; }
    // The USB device's kernel name (1-1.3), which says where it is plugged in: the name of its
    // directory, where the links of the walk lead.
    std::string KernelName() const
    {
        const int dir = ::openat(m_table, m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            return {};
        const std::string where = ReadLinkAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(dir));
        ::close(dir);
        return CleanDeviceText(where.substr(where.find_last_of('/') + 1), kDetailLimit);
    }

private:
    std::string Path(const char* attribute) const { return m_path + "/" + attribute; }

    int m_table;
    std::string m_path; // under the table, always ending in "/.."
    std::pair<dev_t, ino_t> m_identity{};
    bool m_found = false;
};

// The adapter's description: its product string; else its maker's name; else its ids. Only
// what is needed is read.
std::string AdapterDescription(const UsbDevice& device)
{
    std::string product = device.Text("product");
    if (!product.empty())
        return product;
    const std::string manufacturer = device.Text("manufacturer");
    if (!manufacturer.empty())
        return manufacturer + " USB serial";
    return "USB serial " + device.Text("idVendor") + ":" + device.Text("idProduct");
}

// Which stable name leads to each tty, by the last part of the link's target (udev writes
// ../../ttyUSB0).
std::map<std::string, std::string> ReadStableNames(const std::string& byIdDir)
{
    std::map<std::string, std::string> names;
    if (byIdDir.empty())
        return names;
    DIR* dir = ::opendir(byIdDir.c_str());
    if (dir == nullptr)
        return names;
    std::vector<std::string> links;
    while (const dirent* record = ::readdir(dir))
    {
        if (record->d_name[0] != '.')
            links.emplace_back(record->d_name);
    }
    // The first in name order wins, whatever order the directory gives.
    std::sort(links.begin(), links.end());
    for (const std::string& link : links)
    {
        const std::string full = ReadLinkAt(::dirfd(dir), link);
        if (full.empty())
            continue;
        std::string path = byIdDir;
        path += '/';
        path += link;
        names.emplace(full.substr(full.find_last_of('/') + 1), CleanDeviceText(path));
    }
    ::closedir(dir);
    return names;
}

// ttyUSB2 before ttyUSB10.
bool NameBefore(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Several ports of one adapter: each named by its interface where the interfaces' names tell
// them apart, else numbered in interface order.
void NameAdapterPorts(int table, std::vector<UsbPort>& ports, PortList& listed)
{
    for (UsbPort& port : ports)
    {
        std::string number;
        if (ReadAttribute(table, (port.interfacePath + "/bInterfaceNumber").c_str(), number))
            port.interfaceNumber = std::strtol(number.c_str(), nullptr, 16);
        port.interfaceName = ReadText(table, (port.interfacePath + "/interface").c_str());
    }
    std::sort(ports.begin(), ports.end(),
              [](const UsbPort& a, const UsbPort& b)
              {
                  if (a.interfaceNumber != b.interfaceNumber)
                      return a.interfaceNumber < b.interfaceNumber;
                  return NameBefore(a.ttyName, b.ttyName);
              });
    bool distinct = true;
    for (std::size_t i = 0; i < ports.size() && distinct; ++i)
    {
        distinct = !ports[i].interfaceName.empty();
        for (std::size_t k = 0; k < i && distinct; ++k)
            distinct = ports[k].interfaceName != ports[i].interfaceName;
    }
    for (std::size_t n = 0; n < ports.size(); ++n)
    {
        PortDetails& port = listed[ports[n].index].details;
        port.adapterPort = n + 1;
        const std::string part = distinct ? ports[n].interfaceName
                                          : "port " + std::to_string(n + 1);
        port.description = AdapterPortDescription(ports[n].base, part);
    }
}

// What the tooltip adds to the item: the driver, the stable name and the adapter's strings.
void CompleteDetails(int table, PortEntry& entry,
                     const std::map<std::string, std::string>& stableNames)
{
    const std::string name = TableName(entry.name);
    if (name.empty())
        return;
    PortDetails& port = entry.details;
    // The port table names the driver, or the entry itself when there is none.
    if (entry.device != name && entry.device != entry.name)
        port.driver = CleanDeviceText(entry.device, kDetailLimit);
    const auto stable = stableNames.find(name);
    if (stable != stableNames.end())
        port.byId = stable->second;
    const UsbDevice device(table, name);
    if (!device.Found())
        return;
    port.vid = device.Text("idVendor");
    port.pid = device.Text("idProduct");
    port.manufacturer = device.Text("manufacturer");
    port.serial = device.Text("serial");
    port.location = device.KernelName();
}

int OpenTable(const std::string& tableRoot)
{
    return ::open(tableRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void ClearDetails(PortList& ports)
{
    for (PortEntry& port : ports)
        port.details = PortDetails{};
}

// What each item shows, into details that start empty.
void DescribeItems(int table, PortList& ports)
{
    std::vector<UsbPort> usbPorts;
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const std::string name = TableName(ports[i].name);
        if (name.empty())
            continue;
        const UsbDevice device(table, name);
        if (!device.Found())
            continue;

        UsbPort usb{i, device.Identity(), device.InterfacePath(), -1, {}, name,
                    AdapterDescription(device)};
        ports[i].details.description = CleanDeviceText(usb.base, kDescriptionLimit);
        usbPorts.push_back(std::move(usb));
    }

    std::map<std::pair<dev_t, ino_t>, std::vector<UsbPort>> adapters;
    for (UsbPort& usb : usbPorts)
        adapters[usb.adapter].push_back(std::move(usb));
    for (auto& adapter : adapters)
    {
        if (adapter.second.size() > 1)
            NameAdapterPorts(table, adapter.second, ports);
    }
}
} // namespace

void DescribePortItems(PortList& ports, const std::string& tableRoot)
{
    ClearDetails(ports);
    const int table = OpenTable(tableRoot);
    if (table < 0)
        return;
    DescribeItems(table, ports);
    ::close(table);
}

void CompletePortDetails(PortEntry& port, const std::string& tableRoot, const std::string& byIdDir)
{
    const int table = OpenTable(tableRoot);
    if (table < 0)
        return;
    CompleteDetails(table, port, ReadStableNames(byIdDir));
    ::close(table);
}

void DescribePorts(PortList& ports, const std::string& tableRoot, const std::string& byIdDir)
{
    ClearDetails(ports);
    const int table = OpenTable(tableRoot);
    if (table < 0)
        return;
    DescribeItems(table, ports);
    const std::map<std::string, std::string> stableNames = ReadStableNames(byIdDir);
    for (PortEntry& port : ports)
        CompleteDetails(table, port, stableNames);
    ::close(table);
}
