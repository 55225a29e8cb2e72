// What Linux knows of the device behind each port, read from sysfs and /dev/serial/by-id
// without opening any port: a USB adapter's strings and ids, its interfaces, its driver.

#include "serial/PortDetails.h"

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
const char* const kDevicePrefix = "/dev/";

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
    std::size_t index;        // in the port list
    std::pair<dev_t, ino_t> adapter; // which USB device
    long interfaceNumber;
    std::string interfaceName;
    std::string ttyName;
    std::string base; // the adapter's own description
};

// Directory of the port's USB device and of the interface below it, both as descriptors (-1 when
// absent); the caller closes them.
void FindUsbDevice(int table, const std::string& name, int& device, int& interface)
{
    device = -1;
    interface = -1;
    int below = -1;
    int current = ::openat(table, (name + "/device").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; current >= 0 && level < kLevelsToUsbDevice; ++level)
    {
        struct stat info;
        if (::fstatat(current, "idVendor", &info, 0) == 0)
        {
            device = current;
            interface = below;
            return;
        }
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (below >= 0)
            ::close(below);
        below = current;
        current = parent;
    }
    if (below >= 0)
        ::close(below);
    if (current >= 0)
        ::close(current);
}

// The adapter's description: its product string; else its maker's name; else its ids.
std::string AdapterDescription(const PortDetails& details, const std::string& product)
{
    if (!product.empty())
        return product;
    if (!details.manufacturer.empty())
        return details.manufacturer + " USB serial";
    return "USB serial " + details.vid + ":" + details.pid;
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
        char target[4096];
        const ssize_t length = ::readlinkat(::dirfd(dir), link.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
            continue;
        const std::string full(target, static_cast<std::size_t>(length));
        names.emplace(full.substr(full.find_last_of('/') + 1),
                      CleanDeviceText(byIdDir + "/" + link));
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
void NameAdapterPorts(std::vector<UsbPort>& ports, PortDetailsList& details)
{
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
        PortDetails& port = details[ports[n].index];
        port.adapterPort = n + 1;
        const std::string part = distinct ? ports[n].interfaceName
                                          : "port " + std::to_string(n + 1);
        port.description = AdapterPortDescription(ports[n].base, part);
    }
}
} // namespace

PortDetailsList DescribePorts(const PortList& ports, const std::string& tableRoot,
                              const std::string& byIdDir)
{
    PortDetailsList details(ports.size());
    const int table = ::open(tableRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (table < 0)
        return details;
    const std::map<std::string, std::string> stableNames = ReadStableNames(byIdDir);

    std::vector<UsbPort> usbPorts;
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const std::string& path = ports[i].first;
        if (path.compare(0, std::strlen(kDevicePrefix), kDevicePrefix) != 0)
            continue;
        const std::string name = path.substr(std::strlen(kDevicePrefix));
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
            continue;

        PortDetails& port = details[i];
        // The port table names the driver, or the entry itself when there is none.
        if (ports[i].second != name && ports[i].second != path)
            port.driver = CleanDeviceText(ports[i].second, kDetailLimit);
        const auto stable = stableNames.find(name);
        if (stable != stableNames.end())
            port.byId = stable->second;

        int device = -1;
        int interface = -1;
        FindUsbDevice(table, name, device, interface);
        if (device < 0)
            continue;
        port.vid = ReadText(device, "idVendor");
        port.pid = ReadText(device, "idProduct");
        port.manufacturer = ReadText(device, "manufacturer");
        port.serial = ReadText(device, "serial");
        const std::string product = ReadText(device, "product");

        UsbPort usb{i, {}, -1, {}, name, AdapterDescription(port, product)};
        struct stat info;
        if (::fstat(device, &info) == 0)
            usb.adapter = {info.st_dev, info.st_ino};
        if (interface >= 0)
        {
            std::string number;
            if (ReadAttribute(interface, "bInterfaceNumber", number))
                usb.interfaceNumber = std::strtol(number.c_str(), nullptr, 16);
            usb.interfaceName = ReadText(interface, "interface");
            ::close(interface);
        }
        ::close(device);
        port.description = CleanDeviceText(usb.base, kDescriptionLimit);
        usbPorts.push_back(std::move(usb));
    }
    ::close(table);

    std::map<std::pair<dev_t, ino_t>, std::vector<UsbPort>> adapters;
    for (UsbPort& usb : usbPorts)
        adapters[usb.adapter].push_back(std::move(usb));
    for (auto& adapter : adapters)
    {
        if (adapter.second.size() > 1)
            NameAdapterPorts(adapter.second, details);
    }
    return details;
}
