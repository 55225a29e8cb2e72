#pragma once

#include <map>
#include <string>
#include <vector>

// A table of tty entries laid out the way the kernel lays out its own, in a temporary directory
// that goes away with the object. Entries are links to their directories, devices and drivers
// live in a tree of their own, and every link is absolute.
class FakePortTable
{
public:
    FakePortTable();
    ~FakePortTable();
    FakePortTable(const FakePortTable&) = delete;
    FakePortTable& operator=(const FakePortTable&) = delete;

    // The directory to hand to ListSerialPorts.
    const std::string& Root() const { return m_table; }
    // The directory the entry's link points to, where its attributes live.
    std::string EntryDir(const std::string& name) const;

    // An entry with no device behind it, like a virtual console or a pseudo-terminal.
    FakePortTable& AddVirtual(const std::string& name);
    // An entry whose device is devices/<device>, bound to driver when it is not empty.
    FakePortTable& AddPort(const std::string& name, const std::string& driver,
                           std::string device = {});
    // An entry of the serial core since kernel 6.5: its device is a port device bound to
    // "port", under a controller bound to "ctrl", under the device bound to driver.
    FakePortTable& AddSerialCorePort(const std::string& name, const std::string& driver);
    // Takes the entry out of the table, as the kernel does when its device goes.
    FakePortTable& Remove(const std::string& name);
    FakePortTable& SetAttribute(const std::string& name, const std::string& attribute,
                                const std::string& content);
    // An attribute of devices/<device> (a USB device's idVendor, an interface's
    // bInterfaceNumber), written byte for byte; the directory is made when missing.
    FakePortTable& SetDeviceAttribute(const std::string& device, const std::string& attribute,
                                      const std::string& content);

    // A USB device at devices/usb1/<device> (1-1, or 1-1/1-1.3 behind a hub) with the given
    // attributes, each written with its newline; an empty value leaves it out.
    FakePortTable& AddUsbDevice(const std::string& device,
                                const std::map<std::string, std::string>& attributes);
    // A ttyUSB port of a usb-serial driver on the USB device's interface interfaceNumber (named
    // after the device, as 1-1.3:1.0), with the interface's string when it is not empty.
    FakePortTable& AddUsbSerialPort(const std::string& name, const std::string& device,
                                    int interfaceNumber, const std::string& interfaceName = {});

    // The names in the order the directory gives them.
    std::vector<std::string> ReadOrder() const;

private:
    std::string MakeEntry(const std::string& name);
    std::string MakeDevice(const std::string& path, const std::string& driver);

    std::string m_base;
    std::string m_table;
};
