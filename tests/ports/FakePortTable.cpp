/*
 * Builds a small copy of the sysfs tree for tty ports from real directories, files and symbolic
 * links under one mkdtemp folder. A reader starts in class/tty, follows an entry's link to its
 * directory under ttys, then its device link into devices, and from a device the driver link into
 * drivers. The adders return the object, so calls chain. Order matters: an entry must exist before
 * its attributes are set, and whichever call first makes a device directory settles whether it has
 * a driver link.
 */
#include "FakePortTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

FakePortTable::FakePortTable()
{
    // mkdtemp writes the chosen name over the six X, so the pattern has to be an array it can
    // change.
    char pattern[] = "/tmp/tarvex-ports-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_base = pattern;
    m_table = m_base + "/class/tty";
    fs::create_directories(m_table);
    fs::create_directories(m_base + "/devices");
    fs::create_directories(m_base + "/drivers");
}

FakePortTable::~FakePortTable()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_base, ignored);
}

std::string FakePortTable::EntryDir(const std::string& name) const
{
    return m_base + "/ttys/" + name;
}

std::string FakePortTable::MakeEntry(const std::string& name)
{
    std::string dir = EntryDir(name);
    fs::create_directories(dir);
    // A name already in the table makes create_symlink throw, so it can be added again only after
    // Remove.
    fs::create_symlink(dir, m_table + "/" + name);
    return dir;
}

std::string FakePortTable::MakeDevice(const std::string& path, const std::string& driver)
{
    std::string dir = m_base + "/devices/" + path;
    fs::create_directories(dir);
    if (!driver.empty())
    {
        const std::string driverDir = m_base + "/drivers/" + driver;
        fs::create_directories(driverDir);
        fs::create_symlink(driverDir, dir + "/driver");
    }
    return dir;
}

FakePortTable& FakePortTable::AddVirtual(const std::string& name)
{
    MakeEntry(name);
    return *this;
}

FakePortTable& FakePortTable::AddPort(const std::string& name, const std::string& driver,
                                      std::string device)
{
    const std::string entry = MakeEntry(name);
    if (device.empty())
        device = name;
    const std::string deviceDir = m_base + "/devices/" + device;
    // Ports may share a device: the second one finds the directory, keeps its driver link and
    // leaves its own driver argument unused.
    if (!fs::exists(deviceDir))
        MakeDevice(device, driver);
    fs::create_symlink(deviceDir, entry + "/device");
    return *this;
}

FakePortTable& FakePortTable::AddSerialCorePort(const std::string& name, const std::string& driver)
{
    const std::string entry = MakeEntry(name);
    // For ttyS0 on serial8250 the chain is serial8250-ttyS0, serial8250-ttyS0:0,
    // serial8250-ttyS0:0.0, each inside the one before; the entry links to the innermost.
    const std::string parent = driver + "-" + name;
    MakeDevice(parent, driver);
    MakeDevice(parent + "/" + parent + ":0", "ctrl");
    fs::create_symlink(MakeDevice(parent + "/" + parent + ":0/" + parent + ":0.0", "port"),
                       entry + "/device");
    return *this;
}

FakePortTable& FakePortTable::Remove(const std::string& name)
{
    fs::remove(m_table + "/" + name);
    fs::remove_all(EntryDir(name));
    return *this;
}

FakePortTable& FakePortTable::SetAttribute(const std::string& name, const std::string& attribute,
                                           const std::string& content)
{
    std::ofstream(EntryDir(name) + "/" + attribute, std::ios::binary) << content;
    return *this;
}

FakePortTable& FakePortTable::SetDeviceAttribute(const std::string& device,
                                                 const std::string& attribute,
                                                 const std::string& content)
{
    const std::string dir = m_base + "/devices/" + device;
    fs::create_directories(dir);
    std::ofstream(dir + "/" + attribute, std::ios::binary) << content;
    return *this;
}

FakePortTable& FakePortTable::AddUsbDevice(const std::string& device,
                                           const std::map<std::string, std::string>& attributes)
{
    for (const auto& attribute : attributes)
    {
        if (!attribute.second.empty())
            SetDeviceAttribute("usb1/" + device, attribute.first, attribute.second + "\n");
    }
    return *this;
}

FakePortTable& FakePortTable::AddUsbSerialPort(const std::string& name, const std::string& device,
                                               int interfaceNumber,
                                               const std::string& interfaceName)
{
    // Device 1-1/1-1.3 with interface 0 gives usb1/1-1/1-1.3/1-1.3:1.0. Without a slash
    // find_last_of returns npos, which plus one wraps to 0, so the whole name is taken.
    const std::string interface = "usb1/" + device + "/" +
                                  device.substr(device.find_last_of('/') + 1) + ":1." +
                                  std::to_string(interfaceNumber);
    AddPort(name, "ftdi_sio", interface + "/" + name);
    char number[4];
    // The attribute is two hex digits while the directory name is decimal: interface 10 is 0a here
    // and :1.10 in the path.
    std::snprintf(number, sizeof number, "%02x", interfaceNumber);
    SetDeviceAttribute(interface, "bInterfaceNumber", std::string(number) + "\n");
    if (!interfaceName.empty())
        SetDeviceAttribute(interface, "interface", interfaceName + "\n");
    return *this;
}

std::vector<std::string> FakePortTable::ReadOrder() const
{
    std::vector<std::string> names;
    DIR* dir = opendir(m_table.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* record = readdir(dir))
    {
        if (std::strcmp(record->d_name, ".") != 0 && std::strcmp(record->d_name, "..") != 0)
            names.emplace_back(record->d_name);
    }
    closedir(dir);
    return names;
}
