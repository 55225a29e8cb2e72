#include "ports/PortList.h"

#include "FakePortTable.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace
{
const PortList kFallback = {{"/dev/ttyS0", "/dev/ttyS0"},
                            {"/dev/ttyS1", "/dev/ttyS1"},
                            {"/dev/ttyS2", "/dev/ttyS2"},
                            {"/dev/ttyS3", "/dev/ttyS3"}};

// Something ListSerialPorts must throw away.
const PortList kStale = {{"stale", "stale"}};

struct TableCase
{
    const char* what;
    std::function<void(FakePortTable&)> build;
    // Entry name to device name for every entry that must be listed; none means the fallback.
    std::map<std::string, std::string> listed;
};

// What the list must hold: the listed entries in the directory's own order.
PortList Expected(const FakePortTable& table, const std::map<std::string, std::string>& listed)
{
    if (listed.empty())
        return kFallback;
    PortList ports;
    for (const std::string& name : table.ReadOrder())
    {
        auto found = listed.find(name);
        if (found != listed.end())
            ports.emplace_back("/dev/" + name, found->second);
    }
    return ports;
}
} // namespace

TEST(PortList, MissingTableGivesEmptyListAndNoFallback)
{
    FakePortTable table;
    PortList ports = kStale;
    ListSerialPorts(ports, table.Root() + "/absent");
    EXPECT_TRUE(ports.empty());

    // A file where the directory should be is no table either.
    const std::string file = table.Root() + "/../not-a-table";
    std::ofstream(file) << "ttyS0\n";
    ports = kStale;
    ListSerialPorts(ports, file);
    EXPECT_TRUE(ports.empty());
}

TEST(PortList, ListsTheTable)
{
    const TableCase cases[] = {
        {"empty table", [](FakePortTable&) {}, {}},
        {"only consoles, pseudo-terminals and phantom legacy ports",
         [](FakePortTable& t)
         {
             t.AddVirtual("tty0").AddVirtual("console").AddVirtual("ptmx");
             t.AddPort("ttyS0", "serial8250").SetAttribute("ttyS0", "type", "0\n");
             t.AddSerialCorePort("ttyS1", "serial8250").SetAttribute("ttyS1", "type", "0\n");
         },
         {}},
        // Made in name order: a list sorted by name or by age would rarely match the directory.
        {"two ports",
         [](FakePortTable& t) { t.AddPort("ttyACM0", "cdc_acm").AddPort("ttyUSB0", "ftdi_sio"); },
         {{"ttyUSB0", "ftdi_sio"}, {"ttyACM0", "cdc_acm"}}},
        {"entries without a device beside a port",
         [](FakePortTable& t)
         { t.AddVirtual("tty1").AddPort("ttyUSB3", "pl2303").AddVirtual("ttyS9"); },
         {{"ttyUSB3", "pl2303"}}},
        {"phantom legacy port beside a real one",
         [](FakePortTable& t)
         {
             t.AddPort("ttyS0", "serial8250").SetAttribute("ttyS0", "type", "4\n");
             t.AddPort("ttyS1", "serial8250").SetAttribute("ttyS1", "type", "0\n");
         },
         {{"ttyS0", "serial8250"}}},
        {"serial core ports name the driver above port and ctrl",
         [](FakePortTable& t)
         {
             t.AddSerialCorePort("ttyS4", "serial").SetAttribute("ttyS4", "type", "4\n");
             t.AddSerialCorePort("ttyS5", "serial8250").SetAttribute("ttyS5", "type", "0\n");
             t.AddSerialCorePort("ttyAMA0", "uart-pl011").SetAttribute("ttyAMA0", "type", "0\n");
         },
         {{"ttyS4", "serial"}, {"ttyAMA0", "uart-pl011"}}},
        {"a device without a driver gives the entry's name",
         [](FakePortTable& t) { t.AddPort("rfcomm0", "").AddPort("ttymxc1", "imx-uart"); },
         {{"rfcomm0", "rfcomm0"}, {"ttymxc1", "imx-uart"}}},
        {"two entries on one device are both listed",
         [](FakePortTable& t)
         { t.AddPort("ttyUSB0", "ftdi_sio", "ft4232").AddPort("ttyUSB1", "ftdi_sio", "ft4232"); },
         {{"ttyUSB0", "ftdi_sio"}, {"ttyUSB1", "ftdi_sio"}}},
        {"a name that is not UTF-8 stays as its bytes",
         [](FakePortTable& t) { t.AddPort("tty\xff\xfe", "cdc_acm"); },
         {{"tty\xff\xfe", "cdc_acm"}}},
        {"odd entries: dangling device, a file, a type that is a directory, a fifo or huge",
         [](FakePortTable& t)
         {
             namespace fs = std::filesystem;
             t.AddVirtual("ttyUSB7");
             fs::create_symlink(t.EntryDir("ttyUSB7") + "/gone", t.EntryDir("ttyUSB7") + "/device");
             std::ofstream(t.Root() + "/ttyUSB8") << "not a directory";
             t.AddPort("ttyS2", "serial8250");
             fs::create_directory(t.EntryDir("ttyS2") + "/type");
             t.AddPort("ttyS3", "serial8250");
             ASSERT_EQ(mkfifo((t.EntryDir("ttyS3") + "/type").c_str(), 0644), 0);
             t.AddPort("ttyS6", "serial8250")
                 .SetAttribute("ttyS6", "type", std::string(1 << 20, '0'));
         },
         {{"ttyS2", "serial8250"}, {"ttyS3", "serial8250"}, {"ttyS6", "serial8250"}}},
    };

    for (const TableCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakePortTable table;
        c.build(table);
        PortList ports = kStale;
        ListSerialPorts(ports, table.Root());
        EXPECT_EQ(ports, Expected(table, c.listed));
    }
}
