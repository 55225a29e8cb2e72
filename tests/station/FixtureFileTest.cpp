// The fixture file's rules, from its text: what is a socket, what is ignored, and the line and
// reason of each malformed one.

#include "station/FixtureFile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Texts.h"

namespace
{
using Sockets = std::vector<std::pair<std::string, std::string>>; // name, port

// Reduces a reading to pairs that gtest can compare and print as one list. The line numbers are
// left out and compared on their own where they matter.
Sockets NamesAndPorts(const FixtureReading& reading)
{
    Sockets sockets;
    for (const FixtureSocket& socket : reading.sockets)
        sockets.emplace_back(socket.name, socket.port);
    return sockets;
}
} // namespace

TEST(FixtureFile, ReadsEverySocketInOrderPastCommentsBlankLinesAndLineEnds)
{
    // Each line tries another rule: a byte-order mark before the first comment, CR LF and LF
    // mixed, a line of blanks only, a comment after a port, blanks and tabs around "=", a socket
    // commented out, and a last line with no line end.
    const std::string file = "\xEF\xBB\xBF# 4-up fixture on bench 3\r\n"
                             "S1 = usb:A50285BI\r\n"
                             "\n"
                             "   \t\n"
                             "S2=usb:A50285BJ   # the one with the red cable\n"
                             "  S3\t=\tusb-path:1-1.3/2\r\n"
                             "# S5 = /dev/ttyUSB9\n"
                             "S4 = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0\n"
                             "bench-3_socket.10 = COM12  # Schaltschrank, 端口";
    const FixtureReading reading = ReadFixture(file, "bench3.fixture");
    ASSERT_TRUE(reading.ok) << reading.error.english;
    EXPECT_EQ((Sockets{{"S1", "usb:A50285BI"},
                       {"S2", "usb:A50285BJ"},
                       {"S3", "usb-path:1-1.3/2"},
                       {"S4", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0"},
                       {"bench-3_socket.10", "COM12"}}),
              NamesAndPorts(reading));
    std::vector<std::size_t> lines;
    for (const FixtureSocket& socket : reading.sockets)
        lines.push_back(socket.line);
    // Lines are counted from 1 and the ignored ones count too: 1 and 7 are comments, 3 and 4 are
    // blank, which leaves 2, 5, 6, 8 and 9.
    EXPECT_EQ((std::vector<std::size_t>{2, 5, 6, 8, 9}), lines);
    EXPECT_TRUE(reading.error.Empty());
}

TEST(FixtureFile, AMalformedLineIsNamedWithItsReasonAndNothingIsReturned)
{
    struct Row
    {
        // A std::string and not a char pointer, because one row holds a NUL in the middle of its
        // text.
        std::string text;
        std::string error;
    };
    // Exactly the longest name allowed. With an "x" added it has 33 characters and is refused in
    // the rows; alone it is accepted at the end of the test.
    const std::string name32(32, 'n');
    const Row rows[] = {
        {"S1 = usb:A\nS2 usb:B\n", "f.txt:2: no \"=\" between a socket's name and its port"},
        {"S1 = usb:A\r\n = usb:B\r\n", "f.txt:2: no socket name before \"=\""},
        {"S 1 = usb:A\n", "f.txt:1: \"S 1\" is not a socket name: a name is 1 to 32 letters "
                          "(A to Z), digits, -, _ or ."},
        {"S/1 = usb:A\n", "f.txt:1: \"S/1\" is not a socket name: a name is 1 to 32 letters "
                          "(A to Z), digits, -, _ or ."},
        {"Fach\xC3\x84 = usb:A\n", "f.txt:1: \"Fach\xC3\x84\" is not a socket name: a name is 1 "
                                   "to 32 letters (A to Z), digits, -, _ or ."},
        {name32 + "x = usb:A\n", "f.txt:1: \"" + name32 +
                                     "x\" is not a socket name: a name is "
                                     "1 to 32 letters (A to Z), digits, -, _ or ."},
        {"S1 = usb:A\n\nS2 = usb:B\ns1 = usb:C\n", "f.txt:4: the socket s1 is named on line 1 "
                                                   "already"},
        {"S1 = usb:A\nS2 =   # to come\n", "f.txt:2: the socket S2 names no port"},
        {"S1 = usb:\xFF\n", "f.txt:1: the line is not valid UTF-8; save the file as UTF-8"},
        // Invalid UTF-8 in a comment is still not UTF-8.
        {"S1 = usb:A # caf\xE9\n", "f.txt:1: the line is not valid UTF-8; save the file as UTF-8"},
        {"S1 = usb:A\rS2 = usb:B\r", "f.txt:1: a carriage return inside the line; lines end "
                                     "with LF or CR LF"},
        {"S1 = usb:A\nS2 = usb:" + std::string(1, '\0') + "B\n",
         "f.txt:2: the line holds a control character"},
        {"S1 = usb:A\x1b[2J\n", "f.txt:1: the line holds a control character"},
        {"", "f.txt: the fixture names no socket"},
        {"# nothing yet\n\n", "f.txt: the fixture names no socket"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const FixtureReading reading = ReadFixture(row.text, "f.txt");
        EXPECT_FALSE(reading.ok);
        // One bad line discards the good ones too: "S1 = usb:A" followed by a malformed S2 gives
        // no socket at all, not S1 alone.
        EXPECT_TRUE(reading.sockets.empty());
        // Both texts of an error are compared, the one for files and the one for the user; they
        // differ only when a translator is set, as in the next test.
        EXPECT_EQ(row.error, reading.error.english);
        // No catalog is set up here: the user's language is English.
        EXPECT_EQ(row.error, reading.error.told);
    }
    // The longest name is still a name.
    const FixtureReading longest = ReadFixture(name32 + " = usb:A\n", "f.txt");
    EXPECT_TRUE(longest.ok) << longest.error.english;
}

TEST(FixtureFile, TheReasonIsTranslatedForPeopleAndStaysEnglishForFiles)
{
    // Plays the catalog for a single sentence and returns every other one unchanged. The sentence
    // is looked up with its %s still in it, and the socket's name is put in afterwards.
    SetTextTranslators(
        [](const char* english) -> std::string {
            return std::string(english) == "the socket %s names no port" ? "Fach %s: kein Port"
                                                                         : english;
        },
        nullptr);
    const FixtureReading reading = ReadFixture("S1 = usb:A\nS2 =\n", "/etc/tarvex/bench.fixture");
    // The translators outlast the reading, so they are taken away before the checks, and later
    // tests get English again. The reading already holds its finished texts, so the German one can
    // still be compared.
    SetTextTranslators(nullptr, nullptr);
    EXPECT_EQ(2u, reading.line);
    EXPECT_EQ("/etc/tarvex/bench.fixture:2: the socket S2 names no port", reading.error.english);
    // Only the reason is translated; the file and line in front are the same in both texts.
    EXPECT_EQ("/etc/tarvex/bench.fixture:2: Fach S2: kein Port", reading.error.told);
}
