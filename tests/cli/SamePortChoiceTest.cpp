// Several --port names resolved the way tarvex-cli resolves them, over a table laid out as sysfs
// lays out USB adapters: the names that reach one device are found, and two ports of one adapter
// stay two.

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FakePortTable.h"
#include "ports/PortChoice.h"
#include "ports/PortDetails.h"
#include "station/SamePort.h"
#include "support/TempDir.h"

// The fake table holds two adapters: 1-1.3 with the single port ttyUSB0, and 1-1.4 with ttyUSB1
// and ttyUSB2 behind one serial number, so a serial alone cannot tell those two apart.
TEST(SamePortChoice, ANameALinkASerialAndAPlaceOfOneAdapterAreOnePort)
{
    FakePortTable table;
    const TempDir byId("tarvex-same-port-by-id");
    table.AddUsbDevice("1-1/1-1.3",
                       {{"idVendor", "0403"}, {"idProduct", "6001"}, {"serial", "A50285BI"}});
    table.AddUsbSerialPort("ttyUSB0", "1-1/1-1.3", 0);
    table.AddUsbDevice("1-1/1-1.4",
                       {{"idVendor", "0403"}, {"idProduct", "6010"}, {"serial", "FT2X"}});
    table.AddUsbSerialPort("ttyUSB1", "1-1/1-1.4", 0);
    table.AddUsbSerialPort("ttyUSB2", "1-1/1-1.4", 1);
    const std::string link = byId.Path() + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // symlink() does not require its target to exist, so the link needs no real device.
    ASSERT_EQ(0, ::symlink("../../ttyUSB0", link.c_str()));

    PortList ports;
    ListSerialPorts(ports, table.Root());
    DescribePorts(ports, table.Root(), byId.Path());

    // The suffix counts ports from 1 while the table counts from 0: "/2" is ttyUSB2, added with 1.
    const std::vector<std::string> given = {
        "/dev/ttyUSB0",     "usb:A50285BI",     link,        "usb-path:1-1.3",
        "usb-path:1-1.4/1", "usb-path:1-1.4/2", "usb:FT2X/2"};
    std::vector<PortEntry> chosen;
    // One entry is added for each name in order, so an index into chosen is also an index into
    // given.
    for (const std::string& name : given)
    {
        const PortChoice choice = ChoosePort(name, ports);
        ASSERT_TRUE(choice.found) << name << ": " << choice.reason;
        chosen.push_back(ports[choice.index]);
    }
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    for (const RepeatedPort& repeat : FindRepeatedPorts(chosen))
        repeats.emplace_back(repeat.first, repeat.again);
    // Each repeat is paired with the first name of its port, hence {0, 2} and not {1, 2}. Index 4,
    // ttyUSB1, is in no pair although it shares its adapter with 5 and 6.
    EXPECT_EQ((std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {0, 2}, {0, 3}, {5, 6}}),
              repeats);
    EXPECT_EQ("\"usb-path:1-1.4/2\" and \"usb:FT2X/2\" are the same port, /dev/ttyUSB2; name "
              "each port once",
              RepeatedPortError(given[5], given[6], chosen[6].name).english);
}
