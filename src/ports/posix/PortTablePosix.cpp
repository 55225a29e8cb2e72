// The table of serial ports on Linux: the tty class in sysfs, listed in name order.

#include "ports/PortTable.h"

#include "PosixFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ports/NaturalOrder.h"

const char* const kSystemPortTable = "/sys/class/tty";

// The port name is already the device path.
const char* const kPortPathPrefix = "";

namespace port_table
{
const char* const kFallbackPortNames[4] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
} // namespace port_table

namespace
{
// The kernel's serial core binds these two drivers of its own to every port since 6.5; the
// driver that knows the hardware sits above them.
const char* const kSerialPortDriver = "port";
const char* const kSerialCtrlDriver = "ctrl";

// Name prefix of the ports of the 8250 driver, which registers them whether a UART is there or not.
const char* const kLegacyPortPrefix = "ttyS";

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The last component of where the link at path (relative to dir) points; empty when it is no
// link or cannot be read.
std::string LinkTargetName(int dir, const std::string& path)
{
    const std::string full = ReadLinkAt(dir, path);
    return full.substr(full.find_last_of('/') + 1);
}

// A serial-core port whose type reads 0 has no UART behind it. Only a small regular file is
// read: anything odd in its place counts as a port that is there.
bool HasUnknownType(int dir, const std::string& entry)
{
    const std::string path = entry + "/type";
    struct stat info;
    if (fstatat(dir, path.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = openat(dir, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[16];
    ssize_t length = read(fd, text, sizeof text);
    close(fd);
    if (length <= 0 || static_cast<size_t>(length) == sizeof text)
        return false;
    if (text[length - 1] == '\n')
        --length;
    return length == 1 && text[0] == '0';
}

// The name of the driver that serves the entry's device, or empty when it has none.
std::string DriverName(int dir, const std::string& entry)
{
    const std::string device = entry + "/device";
    std::string driver = LinkTargetName(dir, device + "/driver");
    if (driver != kSerialPortDriver)
        return driver;
    // ".." after a link leads to the parent of where it points, so this climbs the real tree.
    std::string parent = device;
    for (int level = 0; level < 2; ++level)
    {
        parent += "/..";
        std::string above = LinkTargetName(dir, parent + "/driver");
        if (!above.empty() && above != kSerialPortDriver && above != kSerialCtrlDriver)
            return above;
    }
    return driver;
}

// One record of the table: whether the entry names a port that hardware stands behind and, if
// so, its entry.
bool ReadPortRecord(int dir, const char* name, PortEntry& port)
{
    const std::string entry = name;
    struct stat info;
    // Virtual consoles and pseudo-terminals have no device; a dangling link has none either.
    if (fstatat(dir, (entry + "/device").c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (StartsWith(name, kLegacyPortPrefix) && HasUnknownType(dir, entry))
        return false;

    std::string driver = DriverName(dir, entry);
    port.name = kDevicePrefix + entry;
    port.device = driver.empty() ? entry : driver;
    return true;
}
} // namespace

bool port_table::ReadPortTable(const std::string& tableRoot, PortList& ports)
{
    DIR* table = opendir(tableRoot.c_str());
    if (table == nullptr)
        return false;
    const int dir = dirfd(table);
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(ports.size());

    // A read error ends the table like its end does; what was gathered stays.
    while (const dirent* record = readdir(table))
    {
        if (std::strcmp(record->d_name, ".") == 0 || std::strcmp(record->d_name, "..") == 0)
            continue;
        PortEntry port;
        if (ReadPortRecord(dir, record->d_name, port))
            ports.push_back(std::move(port));
    }
    closedir(table);
    // The directory's own order (by hash, by creation) means nothing to the user: ttyUSB0 and
    // ttyUSB1 of one adapter belong together, in their numbers' order.
    std::sort(ports.begin() + first, ports.end(),
              [](const PortEntry& a, const PortEntry& b) { return NaturalLess(a.name, b.name); });
    return true;
}
