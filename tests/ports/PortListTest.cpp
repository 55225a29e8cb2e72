/*
 * Checks which serial ports get listed from a table directory, and in what order. Each listing
 * case fills a fresh FakePortTable, passes its root to ListSerialPorts with a list that already
 * holds a stale entry, and compares the whole result, order included, with what Expected builds
 * from the case. A table that exists but offers no usable port must give the fallback list, while
 * a missing table must give an empty one. The ordering rule is then tested directly through
 * NaturalLess, pair by pair and as the comparator of std::sort.
 */
#include "ports/NaturalOrder.h"
#include "ports/PortList.h"

#include "FakePortTable.h"
#include "support/PortPrinting.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
const PortList kFallback = {{"/dev/ttyS0", "/dev/ttyS0"},
                            {"/dev/ttyS1", "/dev/ttyS1"},
                            {"/dev/ttyS2", "/dev/ttyS2"},
                            {"/dev/ttyS3", "/dev/ttyS3"}};

// Something ListSerialPorts must throw away.
const PortList kStale = {{"stale", "stale"}};

// One table to build and the listing it must give.
struct TableCase
{
    const char* what;
    // Returns void because a fatal gtest assertion such as ASSERT_EQ, used in one of these
    // builders, compiles only in a function returning void.
    std::function<void(FakePortTable&)> build;
    // Entry name and device name of every entry that must be listed, in the list's order; none
    // means the fallback.
    std::vector<std::pair<std::string, std::string>> listed;
};

// Turns {"ttyACM0", "cdc_acm"} into {"/dev/ttyACM0", "cdc_acm"}. Since no entries means the
// fallback, a case cannot ask for an empty result; that is why the missing table has a test of its
// own.
PortList Expected(const std::vector<std::pair<std::string, std::string>>& listed)
{
    if (listed.empty())
        return kFallback;
    PortList ports;
    for (const auto& [name, device] : listed)
        ports.push_back({"/dev/" + name, device});
    return ports;
}
} // namespace

TEST(PortList, MissingTableGivesEmptyListAndNoFallback)
{
    FakePortTable table;
    // Starting from a stale entry shows that the list is cleared even when there is nothing to put
    // in it.
    PortList ports = kStale;
    ListSerialPorts(ports, table.Root() + "/absent");
    EXPECT_TRUE(ports.empty());

    // A file where the directory should be is no table either.
    const std::string file = table.Root() + "/../not-a-table";
    // The temporary stream is destroyed at the end of this statement, so the file is written and
    // closed before the listing looks at it.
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
             // A serial8250 port whose type reads 0 is dropped. With both such ports and the
             // virtual entries gone nothing remains, so the fallback is expected.
             t.AddPort("ttyS0", "serial8250").SetAttribute("ttyS0", "type", "0\n");
             t.AddSerialCorePort("ttyS1", "serial8250").SetAttribute("ttyS1", "type", "0\n");
         },
         {}},
        {"two ports",
         [](FakePortTable& t) { t.AddPort("ttyUSB0", "ftdi_sio").AddPort("ttyACM0", "cdc_acm"); },
         {{"ttyACM0", "cdc_acm"}, {"ttyUSB0", "ftdi_sio"}}},
        // Made against the list's order, so that neither the directory's order of creation
        // nor its sorting by bytes (ttyUSB10 before ttyUSB2) can pass for it.
        {"ports in name order, numbers by their value",
         [](FakePortTable& t)
         {
             t.AddPort("ttyUSB10", "ftdi_sio").AddPort("ttyUSB2", "ftdi_sio");
             t.AddPort("ttyUSB1", "ftdi_sio").AddPort("ttyS0", "serial8250");
             t.AddPort("ttyUSB0", "ftdi_sio").AddPort("ttyACM0", "cdc_acm");
             t.SetAttribute("ttyS0", "type", "4\n");
         },
         {{"ttyACM0", "cdc_acm"},
          {"ttyS0", "serial8250"},
          {"ttyUSB0", "ftdi_sio"},
          {"ttyUSB1", "ftdi_sio"},
          {"ttyUSB2", "ftdi_sio"},
          {"ttyUSB10", "ftdi_sio"}}},
        {"entries without a device beside a port",
         [](FakePortTable& t)
         { t.AddVirtual("tty1").AddPort("ttyUSB3", "pl2303").AddVirtual("ttyS9"); },
         {{"ttyUSB3", "pl2303"}}},
        {"phantom legacy port beside a real one",
         [](FakePortTable& t)
         {
             // Both ports have the same driver and differ only in type, so the type alone decides:
             // 4 stays, 0 goes.
             t.AddPort("ttyS0", "serial8250").SetAttribute("ttyS0", "type", "4\n");
             t.AddPort("ttyS1", "serial8250").SetAttribute("ttyS1", "type", "0\n");
         },
         {{"ttyS0", "serial8250"}}},
        {"serial core ports name the driver above port and ctrl",
         [](FakePortTable& t)
         {
             t.AddSerialCorePort("ttyS4", "serial").SetAttribute("ttyS4", "type", "4\n");
             t.AddSerialCorePort("ttyS5", "serial8250").SetAttribute("ttyS5", "type", "0\n");
             // Type 0 rules out ttyS5 above but not this port, whose driver is not serial8250.
             t.AddSerialCorePort("ttyAMA0", "uart-pl011").SetAttribute("ttyAMA0", "type", "0\n");
         },
         {{"ttyAMA0", "uart-pl011"}, {"ttyS4", "serial"}}},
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
             // The link's target is never created, so the entry has a device by name that leads
             // nowhere, and it must not be listed.
             fs::create_symlink(t.EntryDir("ttyUSB7") + "/gone", t.EntryDir("ttyUSB7") + "/device");
             std::ofstream(t.Root() + "/ttyUSB8") << "not a directory";
             t.AddPort("ttyS2", "serial8250");
             // A type that cannot be read as a file must not count as 0: the port stays listed.
             fs::create_directory(t.EntryDir("ttyS2") + "/type");
             t.AddPort("ttyS3", "serial8250");
             // Opening a fifo for reading normally blocks until a writer appears, and none ever
             // does here, so a listing that opened it plainly would hang.
             ASSERT_EQ(mkfifo((t.EntryDir("ttyS3") + "/type").c_str(), 0644), 0);
             // About a million zeros (1 << 20) with no newline: the port stays listed, so content
             // that merely starts with 0 does not mark a phantom.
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
        EXPECT_EQ(ports, Expected(c.listed));
    }
}

TEST(PortList, NaturalOrderComparesDigitRunsAsNumbersAndTheRestAsBytes)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    // In the first pair the shared prefix is equal and 2 is less than 10, although the byte '2' is
    // above '1'. For ttyUSB01 and ttyUSB1 the values tie, so the bytes decide and '0' comes before
    // '1'. With an x after ttyUSB01 the numbers still tie, but ttyUSB1 ends first and so comes
    // first.
    const Case cases[] = {
        {"/dev/ttyUSB2", "/dev/ttyUSB10"},
        {"/dev/ttyUSB9", "/dev/ttyUSB10"},
        {"/dev/ttyACM0", "/dev/ttyS0"},
        {"/dev/ttyS0", "/dev/ttyUSB0"},
        {"/dev/ttyS", "/dev/ttyS0"},        // a prefix first
        {"/dev/ttyUSB0", "/dev/ttyusb0"},   // bytes: upper case first
        {"/dev/tty0", "/dev/ttyA"},         // a digit against a letter: their bytes
        {"/dev/tty/", "/dev/tty0"},         // and against a byte below the digits
        {"/dev/ttyz", "/dev/tty\xff"},      // bytes above 0x7f count as unsigned
        {"/dev/ttyUSB1", "/dev/ttyUSB01x"}, // the number decides before what follows
        {"/dev/ttyUSB01", "/dev/ttyUSB1"},  // the same number: told apart by the bytes
        {"/dev/ttyS0", "/dev/ttyS00"},
        {"tty1a2", "tty1a10"},                                   // every run counts
        {"tty99999999999999999999", "tty100000000000000000000"}, // beyond any integer type
        {"", "tty"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(NaturalLess(c.before, c.after)) << c.before << " before " << c.after;
        // std::sort requires a strict order: two names may not each come before the other, nor a
        // name before itself.
        EXPECT_FALSE(NaturalLess(c.after, c.before)) << c.after << " not before " << c.before;
        EXPECT_FALSE(NaturalLess(c.before, c.before)) << c.before << " not before itself";
    }

    // As std::sort needs it: one order, whatever order the names come in.
    const std::vector<std::string> ordered = {"/dev/ttyACM0",  "/dev/ttyS0",    "/dev/ttyS01",
                                              "/dev/ttyS1",    "/dev/ttyS2",    "/dev/ttyS10",
                                              "/dev/ttyUSB0",  "/dev/ttyUSB1",  "/dev/ttyUSB2",
                                              "/dev/ttyUSB10", "/dev/ttyUSB11", "/dev/ttyusb0"};
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // generator lives outside the loop, so its state carries on from one round's shuffle to the
    // next.
    std::mt19937 shuffle(20240611);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<std::string> names = ordered;
        std::shuffle(names.begin(), names.end(), shuffle);
        // std::sort does not keep equal elements in their incoming order, so ttyS01 and ttyS1 land
        // in the same places every round only because NaturalLess never treats different names as
        // equal.
        std::sort(names.begin(), names.end(), NaturalLess);
        EXPECT_EQ(ordered, names) << "round " << round;
    }
}
