// The descriptions of the ports, read from tables laid out as sysfs lays out USB adapters, and
// the texts made of them: the selector's items and its tooltip.

#include "ports/PortDetails.h"

#include "FakePortTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>

#include "support/TempDir.h"

namespace
{
// Has all five attributes, so the tooltips made from it show the manufacturer and serial number
// lines that sparser devices leave out.
const std::map<std::string, std::string> kFtdi = {{"idVendor", "0403"},
                                                  {"idProduct", "6001"},
                                                  {"manufacturer", "FTDI"},
                                                  {"product", "FT232R USB UART"},
                                                  {"serial", "A50285BI"}};

// The port's item, and the whole tooltip when it is selected (empty: not checked).
using Port = std::pair<std::string, std::string>;

// One layout to build and the texts expected from it. Only the ports named in the row are checked;
// others that get listed are ignored.
struct Row
{
    const char* name;
    // The folder of stable names is passed separately because it lies outside the table, as a
    // temporary directory of its own.
    std::function<void(FakePortTable&, const std::string& byId)> build;
    std::map<std::string, Port> ports; // by port name
};

// Describes the same listed ports in two ways, all at once and items first with one port completed
// later, and expects equal texts from both. What it returns for each port name, the item and the
// tooltip, comes from the first way.
std::map<std::string, std::pair<std::string, std::string>> Describe(const FakePortTable& table,
                                                                    const std::string& byId)
{
    PortList ports;
    ListSerialPorts(ports, table.Root());
    PortList described = ports;
    DescribePorts(described, table.Root(), byId);
    // The window's way: only what the items show, then the rest for the selected port.
    PortList items = ports;
    DescribePortItems(items, table.Root());
    // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning a map cannot do.
    EXPECT_EQ(ports.size(), described.size());
    EXPECT_EQ(ports.size(), items.size());
    std::map<std::string, std::pair<std::string, std::string>> texts;
    for (std::size_t i = 0; i < ports.size() && i < items.size(); ++i)
    {
        texts[ports[i].name] = {PortItemText(described[i]),
                                PortTooltipText(described, static_cast<int>(i))};
        // The item text has to be right before CompletePortDetails runs, since the items are shown
        // without it.
        EXPECT_EQ(texts[ports[i].name].first, PortItemText(items[i]));
        // A copy is completed, so the entries in items stay as DescribePortItems left them.
        // CompletePortDetails is handed this one entry and not the list, yet the tooltip must
        // still match the one made from the whole list, including the port's number on its
        // adapter.
        PortEntry completed = items[i];
        CompletePortDetails(completed, table.Root(), byId);
        EXPECT_EQ(texts[ports[i].name].second, PortTooltipText(completed));
    }
    return texts;
}
} // namespace

// Runs each row against a fresh table: build lays out the devices, Describe turns them into texts,
// and the texts are compared by port name.
TEST(PortDetails, ItemsAndTooltipsFollowWhatSysfsSaysOfEachAdapter)
{
    const Row rows[] = {
        {"FTDI adapter with a stable name",
         [](FakePortTable& t, const std::string& byId)
         {
             t.AddUsbDevice("1-1", kFtdi);
             t.AddUsbSerialPort("ttyUSB0", "1-1", 0);
             // Nothing here creates the file the link points to, so the stable name has to be
             // found from the link itself. The expected tooltip writes BYID for the folder, which
             // is filled in before comparing.
             ASSERT_EQ(0, ::symlink("../../ttyUSB0",
                                    (byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").c_str()));
         },
         {{"/dev/ttyUSB0",
           {"/dev/ttyUSB0 (FT232R USB UART)",
            "/dev/ttyUSB0\nDescription: FT232R USB UART\nManufacturer: FTDI\n"
            "USB vendor:product: 0403:6001\nSerial number: A50285BI\nLocation: 1-1\n"
            "Driver: ftdi_sio\n"
            "Stable name: BYID/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}}}},
        {"CDC ACM: the tty's device is the interface itself",
         [](FakePortTable& t, const std::string&)
         {
             // No manufacturer and no serial are given, so the expected tooltip has no lines for
             // them.
             t.AddUsbDevice("1-2", {{"idVendor", "2341"}, {"idProduct", "0043"},
                                     {"product", "CDC Serial"}});
             // The third argument makes the interface directory itself the tty's device, with the
             // driver link on it. AddUsbSerialPort would instead put a directory for the port
             // below the interface.
             t.AddPort("ttyACM0", "cdc_acm", "usb1/1-2/1-2:1.0");
         },
         {{"/dev/ttyACM0",
           {"/dev/ttyACM0 (CDC Serial)",
            "/dev/ttyACM0\nDescription: CDC Serial\nUSB vendor:product: 2341:0043\n"
            "Location: 1-2\nDriver: cdc_acm"}}}},
        {"four ports, equal interface strings: numbered in interface order",
         [](FakePortTable& t, const std::string&)
         {
             // Interface 0 goes to ttyUSB7 and interface 3 to ttyUSB4, so each expected number is
             // the interface plus one. The interface strings equal the product and each other, so
             // they cannot tell the ports apart.
             t.AddUsbDevice("1-3", {{"idVendor", "0403"}, {"idProduct", "6011"},
                                     {"product", "Quad RS232-HS"}});
             // The names run against the interfaces, so the order cannot come from them.
             for (int i = 0; i < 4; ++i)
                 t.AddUsbSerialPort("ttyUSB" + std::to_string(7 - i), "1-3", i, "Quad RS232-HS");
         },
         {{"/dev/ttyUSB7", {"/dev/ttyUSB7 (Quad RS232-HS port 1)", ""}},
          {"/dev/ttyUSB6", {"/dev/ttyUSB6 (Quad RS232-HS port 2)", ""}},
          {"/dev/ttyUSB5", {"/dev/ttyUSB5 (Quad RS232-HS port 3)", ""}},
          {"/dev/ttyUSB4",
           {"/dev/ttyUSB4 (Quad RS232-HS port 4)",
            "/dev/ttyUSB4\nDescription: Quad RS232-HS port 4\nUSB vendor:product: 0403:6011\n"
            "Port of the adapter: 4\nLocation: 1-3\nDriver: ftdi_sio"}}}},
        {"behind a hub: the place is the USB device's kernel name",
         [](FakePortTable& t, const std::string&)
         {
             // The hub 1-1 is just a directory without attributes here; the details and the
             // location 1-1.3 belong to the device nested in it.
             t.AddUsbDevice("1-1/1-1.3", kFtdi);
             t.AddUsbSerialPort("ttyUSB0", "1-1/1-1.3", 0);
         },
         {{"/dev/ttyUSB0",
           {"/dev/ttyUSB0 (FT232R USB UART)",
            "/dev/ttyUSB0\nDescription: FT232R USB UART\nManufacturer: FTDI\n"
            "USB vendor:product: 0403:6001\nSerial number: A50285BI\nLocation: 1-1.3\n"
            "Driver: ftdi_sio"}}}},
        {"two ports of one adapter behind a hub: one place, each port its number",
         [](FakePortTable& t, const std::string&)
         {
             t.AddUsbDevice("1-1/1-1.4", {{"idVendor", "0403"}, {"idProduct", "6010"},
                                           {"product", "Dual RS232-HS"}});
             // Interface 1 is added before interface 0, so port numbers that followed the order of
             // adding would come out swapped.
             t.AddUsbSerialPort("ttyUSB3", "1-1/1-1.4", 1);
             t.AddUsbSerialPort("ttyUSB2", "1-1/1-1.4", 0);
         },
         {{"/dev/ttyUSB2",
           {"/dev/ttyUSB2 (Dual RS232-HS port 1)",
            "/dev/ttyUSB2\nDescription: Dual RS232-HS port 1\nUSB vendor:product: 0403:6010\n"
            "Port of the adapter: 1\nLocation: 1-1.4\nDriver: ftdi_sio"}},
          {"/dev/ttyUSB3",
           {"/dev/ttyUSB3 (Dual RS232-HS port 2)",
            "/dev/ttyUSB3\nDescription: Dual RS232-HS port 2\nUSB vendor:product: 0403:6010\n"
            "Port of the adapter: 2\nLocation: 1-1.4\nDriver: ftdi_sio"}}}},
        {"two ports, different interface strings: named by them",
         [](FakePortTable& t, const std::string&)
         {
             t.AddUsbDevice("1-4", {{"idVendor", "10c4"}, {"idProduct", "ea70"},
                                     {"product", "Dual UART"}});
             // Since the two strings differ, each item is the product followed by its interface's
             // string, and no number is used.
             t.AddUsbSerialPort("ttyUSB0", "1-4", 0, "Enhanced COM Port");
             t.AddUsbSerialPort("ttyUSB1", "1-4", 1, "Standard COM Port");
         },
         {{"/dev/ttyUSB0", {"/dev/ttyUSB0 (Dual UART Enhanced COM Port)", ""}},
          {"/dev/ttyUSB1", {"/dev/ttyUSB1 (Dual UART Standard COM Port)", ""}}}},
        {"two ports, one interface string missing: numbered",
         [](FakePortTable& t, const std::string&)
         {
             t.AddUsbDevice("1-4", {{"idVendor", "10c4"}, {"idProduct", "ea70"},
                                     {"product", "Dual UART"}});
             t.AddUsbSerialPort("ttyUSB0", "1-4", 0, "Enhanced COM Port");
             // One missing string is enough to number both ports: ttyUSB0 becomes port 1 although
             // it has a string of its own.
             t.AddUsbSerialPort("ttyUSB1", "1-4", 1);
         },
         {{"/dev/ttyUSB0", {"/dev/ttyUSB0 (Dual UART port 1)", ""}},
          {"/dev/ttyUSB1", {"/dev/ttyUSB1 (Dual UART port 2)", ""}}}},
        {"no product: the maker's name; neither: the ids",
         [](FakePortTable& t, const std::string&)
         {
             // The expected item stops after USB, at 28 characters and the dots. The 29th
             // character is a space, which is dropped before the dots.
             t.AddUsbDevice("1-5", {{"idVendor", "067b"}, {"idProduct", "2303"},
                                     {"manufacturer", "Prolific Technology Inc."}});
             t.AddUsbSerialPort("ttyUSB0", "1-5", 0);
             // With neither product nor manufacturer the two ids become the description, and the
             // tooltip still lists them on their own line.
             t.AddUsbDevice("1-6", {{"idVendor", "1a86"}, {"idProduct", "7523"}});
             t.AddUsbSerialPort("ttyUSB1", "1-6", 0);
         },
         {{"/dev/ttyUSB0", {"/dev/ttyUSB0 (Prolific Technology Inc. USB...)", ""}},
          {"/dev/ttyUSB1",
           {"/dev/ttyUSB1 (USB serial 1a86:7523)",
            "/dev/ttyUSB1\nDescription: USB serial 1a86:7523\nUSB vendor:product: 1a86:7523\n"
            "Location: 1-6\nDriver: ftdi_sio"}}}},
        {"control characters and invalid UTF-8 in the strings; a long product cut",
         [](FakePortTable& t, const std::string&)
         {
             // Escape, CR, LF and BEL vanish, while the printable [2J after the escape stays. Each
             // of the three invalid bytes becomes one replacement character. The serial is split
             // into two literals because the digit 1 would otherwise be read as part of the hex
             // escape before it.
             t.AddUsbDevice("1-7", {{"idVendor", "0403"}, {"idProduct", "6001"},
                                     {"product", std::string("Evil\x1b[2J\r\nCable\x07 \xff\xc0\xaf!")},
                                     {"serial", std::string("S\x01N\xe2\x80\xae" "1")}});
             t.AddUsbSerialPort("ttyUSB0", "1-7", 0);
             // The product is longer than an item allows: 29 characters are kept and three dots
             // bring it to 32.
             t.AddUsbDevice("1-8", {{"idVendor", "0403"}, {"idProduct", "6001"},
                                     {"product", "Programming Cable for the Tarvex 5871 Sensor"}});
             t.AddUsbSerialPort("ttyUSB1", "1-8", 0);
         },
         {{"/dev/ttyUSB0",
           {"/dev/ttyUSB0 (Evil[2JCable \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!)",
            "/dev/ttyUSB0\nDescription: Evil[2JCable \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd!\n"
            "USB vendor:product: 0403:6001\nSerial number: SN1\nLocation: 1-7\n"
            "Driver: ftdi_sio"}},
          {"/dev/ttyUSB1", {"/dev/ttyUSB1 (Programming Cable for the Tar...)", ""}}}},
        {"a built-in port: its name alone, its driver in the tooltip",
         [](FakePortTable& t, const std::string&)
         {
             // The tty's device is bound to port and the one above it to ctrl, so the expected
             // serial8250 is found only by going up past both.
             t.AddSerialCorePort("ttyS0", "serial8250");
             t.SetAttribute("ttyS0", "type", "4\n");
         },
         {{"/dev/ttyS0", {"/dev/ttyS0", "/dev/ttyS0\nDriver: serial8250"}}}},
        {"the fallback names: nothing known",
         [](FakePortTable& t, const std::string&) { t.AddVirtual("tty0"); },
         {{"/dev/ttyS0",
           {"/dev/ttyS0",
            "/dev/ttyS0\nNo details known (a built-in port, or one the system does not "
            "describe)"}},
          {"/dev/ttyS3", {"/dev/ttyS3", ""}}}},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Rows reuse names such as ttyUSB0 and 1-4, which would collide in a shared table. Both
        // directories last until the end of the pass, after the texts have been read.
        FakePortTable table;
        TempDir byId("tarvex-by-id");
        row.build(table, byId.Path());
        const auto texts = Describe(table, byId.Path());
        for (const auto& expected : row.ports)
        {
            const auto found = texts.find(expected.first);
            // Fatal because found is dereferenced next; a port that is not listed therefore ends
            // the whole test, later rows included.
            ASSERT_NE(texts.end(), found) << expected.first << " not listed";
            EXPECT_EQ(expected.second.first, found->second.first);
            if (expected.second.second.empty())
                continue;
            std::string tooltip = expected.second.second;
            // The folder's path is known only at run time, so the four letters BYID stand for it
            // in the row. Tooltips without them are compared as written.
            const std::size_t at = tooltip.find("BYID");
            if (at != std::string::npos)
                tooltip.replace(at, 4, byId.Path());
            EXPECT_EQ(tooltip, found->second.second);
        }
    }
}

TEST(PortDetails, TheTooltipWithoutASelectionCountsThePorts)
{
    // The entries are made by hand and never described, as the text for index -1 depends only on
    // how many there are. One port takes the singular, zero the plural.
    const PortList ports = {{"/dev/ttyS0", "serial8250"}, {"/dev/ttyUSB0", "ftdi_sio"}};
    EXPECT_EQ("2 ports listed; choose the one the sensor is on.", PortTooltipText(ports, -1));
    EXPECT_EQ("1 port listed; choose the one the sensor is on.", PortTooltipText({ports[0]}, -1));
    EXPECT_EQ("0 ports listed; choose the one the sensor is on.", PortTooltipText({}, -1));
}

TEST(PortDetails, DeviceTextIsCleanedAndCutByCharacters)
{
    struct Case
    {
        std::string raw;
        // Zero means no limit. Otherwise it counts characters, dots included: with 10, ten digits
        // pass whole and eleven become seven digits and three dots.
        std::size_t limit;
        std::string clean;
    };
    // Malformed UTF-8 yields one replacement character for each byte: two for the overlong NUL,
    // three for the surrogate. The limit counts characters and not bytes, so six two-byte letters
    // with limit 5 keep two letters and the dots. With limit 8 the five characters kept of the
    // last case end in three spaces, which go, leaving ab and the dots.
    const Case cases[] = {
        {"  padded  ", 0, "padded"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c", 0, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x8c"},
        {"tab\there\x7f\xc2\x85", 0, "tabhere"},                // C0, DEL and C1 dropped
        {"\xc0\x80x", 0, "\xef\xbf\xbd\xef\xbf\xbdx"},           // overlong NUL
        {"\xed\xa0\x80", 0, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // a surrogate
        {"\xe2\x82", 0, "\xef\xbf\xbd\xef\xbf\xbd"},             // cut short
        {"right\xe2\x80\xaeto left", 0, "rightto left"},        // bidirectional override
        {"0123456789", 10, "0123456789"},
        {"0123456789A", 10, "0123456..."},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9..."},
        {"ab   cdefgh", 8, "ab..."}, // no space before the dots
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.clean, CleanDeviceText(c.raw, c.limit)) << "\"" << c.raw << "\"";
}

TEST(PortDetails, AnAdapterPortKeepsItsPartWhenTheNameIsCut)
{
    // Name and part make 20 characters here, so nothing is cut.
    EXPECT_EQ("Quad RS232-HS port 2", AdapterPortDescription("Quad RS232-HS", "port 2"));
    // The name gives way and the part stays whole: 22 characters of the name, three dots, a space
    // and the six of port 4 make 32. Cutting the joined text at its end would lose the number that
    // tells the adapter's ports apart.
    EXPECT_EQ("A very long adapter na... port 4",
              AdapterPortDescription("A very long adapter name that goes on", "port 4"));
}
