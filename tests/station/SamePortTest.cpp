// Two chosen ports that are one, found from the table's entries they resolved to.

#include "station/SamePort.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// Turns the repeats found into plain index pairs, the first choice and the later one, which gtest
// can compare and print.
Pairs Repeats(const std::vector<PortEntry>& chosen)
{
    Pairs pairs;
    for (const RepeatedPort& repeat : FindRepeatedPorts(chosen))
        pairs.emplace_back(repeat.first, repeat.again);
    return pairs;
}

// Serial and location are the same for every call, so two entries made here belong to one adapter
// and differ only in their name and port number.
PortEntry AdapterPort(const std::string& name, std::size_t number)
{
    PortEntry entry{name, "ftdi_sio"};
    entry.details.serial = "FT2X";
    entry.details.location = "1-2";
    entry.details.adapterPort = number;
    return entry;
}
} // namespace

TEST(SamePort, EachPortChosenAgainIsPairedWithTheFirstThatIsIt)
{
    const PortEntry usb0{"/dev/ttyUSB0", "ftdi_sio"};
    const PortEntry usb1{"/dev/ttyUSB1", "ftdi_sio"};
    struct Row
    {
        const char* name;
        std::vector<PortEntry> chosen;
        Pairs repeats;
    };
    // The pairs are indices into the chosen ports. In the row with three times usb0, index 3 is
    // paired with 0 and not with 1, which gives {0, 1} and {0, 3}. An equal serial and location do
    // not make two entries one port while their adapter port numbers differ.
    const Row rows[] = {
        {"none", {}, {}},
        {"one", {usb0}, {}},
        {"distinct", {usb0, usb1}, {}},
        {"one port twice", {usb0, usb1, usb0}, {{0, 2}}},
        {"three times: each later one against the first",
         {usb0, usb0, usb1, usb0},
         {{0, 1}, {0, 3}}},
        {"two ports of one adapter are two ports",
         {AdapterPort("/dev/ttyUSB2", 1), AdapterPort("/dev/ttyUSB3", 2)},
         {}},
        {"one port of an adapter twice",
         {AdapterPort("/dev/ttyUSB2", 1), AdapterPort("/dev/ttyUSB3", 2),
          AdapterPort("/dev/ttyUSB2", 1)},
         {{0, 2}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.repeats, Repeats(row.chosen)) << row.name;
}

TEST(SamePort, TheUsageErrorNamesBothAsGivenAndThePort)
{
    // The first two texts are quoted as the user gave them, however different they look; the third
    // is the port both resolved to.
    EXPECT_EQ("\"/dev/ttyUSB0\" and \"usb:A50285BI\" are the same port, /dev/ttyUSB0; name each "
              "port once",
              RepeatedPortError("/dev/ttyUSB0", "usb:A50285BI", "/dev/ttyUSB0").english);
}
