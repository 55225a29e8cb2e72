// Port discovery on Windows: the real registry of the Wine prefix, its table of serial ports
// written by the test and read by the program.

#include <algorithm>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "ports/PortList.h"
#include "support/PortPrinting.h"
#include "support/RegistryTool.h"
#include "support/SerialCommTable.h"

namespace
{
// Each test writes a known set of values into the registry through the fixture, runs
// ListSerialPorts and compares the whole list, order and duplicates included. A table that exists
// but yields no port gives kFallback, while a table that is absent gives an empty list. Results
// depend on the order in which the registry enumerates values, so the tests read that order back
// through EnumerationOrder before they rely on it.
const PortList kFallback = {{"COM1", "COM1"}, {"COM2", "COM2"}, {"COM3", "COM3"}, {"COM4", "COM4"}};

class RegistryPortTable : public testing::Test
{
protected:
    SerialCommTable m_table;
};

TEST_F(RegistryPortTable, ListsTheUsableValuesOfTheTable)
{
    using Value = SerialCommTable::Value;
    struct Row
    {
        const char* what;
        std::vector<Value> values; // names in enumeration order, for Wine enumerates by name
        // The value's data becomes the first member of an entry and the value's name the second,
        // so "a" holding COM3 gives {"COM3", "a"}.
        PortList expected;
    };
    const std::string longest(254, 'L'); // 255 bytes with its NUL: the most a port name may take
    const Row rows[] = {
        {"Wine's own naming, no fallback beside two ports",
         {{"\\Device\\Serial0", REG_SZ, SzData("COM1")},
          {"\\Device\\Serial4", REG_SZ, SzData("COM5")}},
         {{"COM1", "\\Device\\Serial0"}, {"COM5", "\\Device\\Serial4"}}},
        {"other types skipped, each still an index",
         {{"a", REG_SZ, SzData("COM3")},
          {"b", REG_DWORD, DwordData(4)},
          {"c", REG_EXPAND_SZ, SzData("COM5")},
          {"d", REG_BINARY, SzData("COM6")},
          {"e", REG_MULTI_SZ, SzData("COM7") + '\0'},
          {"f", REG_SZ, SzData("COM8")}},
         {{"COM3", "a"}, {"COM8", "f"}}},
        {"only other types",
         {{"a", REG_DWORD, DwordData(1)}, {"b", REG_BINARY, "COM1"}},
         kFallback},
        {"no values", {}, kFallback},
        {"the same port twice",
         {{"a", REG_SZ, SzData("COM3")}, {"b", REG_SZ, SzData("COM3")}},
         {{"COM3", "a"}, {"COM3", "b"}}},
        {"empty data", {{"a", REG_SZ, SzData("")}}, {{"", "a"}}},
        {"data up to its first NUL",
         {{"a", REG_SZ, std::string("COM4\0junk\0", 10)}},
         {{"COM4", "a"}}},
        {"255 bytes fit", {{"a", REG_SZ, SzData(longest)}}, {{longest, "a"}}},
        {"a longer value ends the table, what came before stays",
         {{"a", REG_SZ, SzData("COM1")},
          {"b", REG_SZ, SzData(longest + 'L')},
          {"c", REG_SZ, SzData("COM2")}},
         {{"COM1", "a"}}},
        {"a longer value first: nothing gathered, the fallback",
         {{"a", REG_SZ, SzData(std::string(300, 'L'))}, {"b", REG_SZ, SzData("COM2")}},
         kFallback},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(m_table.Replace(row.values)) << row.what;
        std::vector<std::string> written;
        for (const Value& value : row.values)
            written.push_back(value.name);
        // The row with the overlong "b" needs this order: only with a, b, c does COM1 stand alone.
        // Were "c" enumerated before "b", COM2 would be listed too.
        ASSERT_EQ(written, m_table.EnumerationOrder())
            << row.what << ": the row assumes this order";

        PortList ports;
        ListSerialPorts(ports);
        EXPECT_EQ(row.expected, ports) << row.what;
    }
}

TEST_F(RegistryPortTable, KeepsTheRegistrysOwnOrder)
{
    // Written in neither name order nor port order.
    const std::map<std::string, std::string> portOf = {
        {"Zeta", "COM1"}, {"alpha", "COM3"}, {"Mid", "COM2"}};
    ASSERT_TRUE(m_table.Replace({{"Zeta", REG_SZ, SzData("COM1")},
                                 {"alpha", REG_SZ, SzData("COM3")},
                                 {"Mid", REG_SZ, SzData("COM2")}}));
    PortList expected;
    // The expected list follows whatever order the registry reports. A name the test did not write
    // makes at() throw, which fails the test.
    for (const std::string& name : m_table.EnumerationOrder())
        expected.push_back({portOf.at(name), name});

    PortList ports;
    ListSerialPorts(ports);
    EXPECT_EQ(expected, ports);

    // The case shows something only while the registry's order is no sorted one.
    PortList byPort = expected, byDevice = expected;
    std::sort(byPort.begin(), byPort.end(),
              [](const PortEntry& a, const PortEntry& b)
              { return std::tie(a.name, a.device) < std::tie(b.name, b.device); });
    // Names compare by character code, capitals first: Mid, Zeta, alpha, hence COM2, COM1, COM3.
    // The sort by port gives COM1, COM2, COM3.
    std::sort(byDevice.begin(), byDevice.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.device < b.device; });
    // An enumeration that ignores case, alpha, Mid, Zeta, gives COM3, COM2, COM1 and so differs
    // from both sorted lists.
    EXPECT_NE(byPort, expected);
    EXPECT_NE(byDevice, expected);
}

TEST_F(RegistryPortTable, NoTableGivesNoPortsAndNoFallback)
{
    // The list starts filled, so an empty result proves that the call clears what it was handed.
    PortList ports = kFallback;
    ListSerialPorts(ports, "HARDWARE\\DEVICEMAP\\NO-SUCH-TABLE");
    EXPECT_TRUE(ports.empty()) << "a table root that does not exist";

    ASSERT_TRUE(m_table.Remove());
    // Filled again, because the first call has already emptied it.
    ports = kFallback;
    ListSerialPorts(ports);
    EXPECT_TRUE(ports.empty()) << "the system's table removed";
}
} // namespace
