// The Windows program's serial link and the program as a whole, run under Wine, with the device
// played on the Linux side by a pseudo-terminal behind COM5. The Windows CTest starts this
// inside the Wine session (tests/windows/CMakeLists.txt):
//
//   wine_driver_test [gtest flags] SERIAL_PROBE.exe PROGRAM.exe [TARVEX_CLI.exe]
//
// The serial cases drive the link through tests/windows/SerialProbe.cpp, one step per argument,
// and compare what it prints with what the device received.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's
#include <nlohmann/json.hpp>
#include <termios.h>
#include <unistd.h>

#include "common/Utf8.h"
#include "support/RecordKeys.h"
#include "support/TempDir.h"
#include "wine/WineHarness.h"

namespace
{
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string g_probe;
std::string g_program;
std::string g_cli;
std::string g_station;

// A cold Wine start takes seconds on a busy machine; these only bound a run that went wrong.
constexpr seconds kProgramLimit(120);

template <typename Duration> double Ms(Duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

// The lines of a file, without their ends; none when it cannot be read.
std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class WineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string missing = WineSessionMissing();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_FALSE(g_probe.empty() || g_program.empty())
            << "usage: wine_driver_test [gtest flags] SERIAL_PROBE.exe PROGRAM.exe";
    }
};

// Runs the probe's steps to the end and returns what it printed.
std::vector<std::string> RunProbe(const std::vector<std::string>& steps)
{
    std::vector<std::string> argv = {"wine", g_probe};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const CommandResult result = RunCommand(argv, kProgramLimit);
    EXPECT_EQ(std::optional<int>(0), result.status)
        << "the probe did not end well (nothing: time-out or signal); it printed:"
        << Joined(result.lines);
    return result.lines;
}

const std::string kOpened = "open true state 1 error none";
const std::string kClosed = "close state 0";

// ---- the serial link on a COM port ---------------------------------------------------------

using WineSerialLink = WineTest;

TEST_F(WineSerialLink, OpenLeavesA1200BaudRawLineWithoutFlowControlWhateverWasThere)
{
    ComPortOnPty port("COM5");
    PtyDevice& device = port.Device();
    // The port's previous user left flow control, two stop bits and a cooked line behind.
    struct termios dirty = device.LineSettings();
    dirty.c_iflag |= IXON | IXOFF | ICRNL;
    dirty.c_oflag |= OPOST;
    dirty.c_lflag |= ICANON | ECHO | ISIG;
    dirty.c_cflag |= CRTSCTS | CSTOPB;
    cfsetspeed(&dirty, B38400);
    device.SetLineSettings(dirty);

    ChildProcess probe({"wine", g_probe, "open", "COM5", "hold", "close"},
                       ChildProcess::kCaptureOutput | ChildProcess::kWithInput);
    const auto deadline = Clock::now() + kProgramLimit;
    ASSERT_EQ(std::optional<std::string>(kOpened), probe.ReadLine(deadline));
    ASSERT_EQ(std::optional<std::string>("holding"), probe.ReadLine(deadline));

    // Read while the port is held. A pseudo-terminal always reports 8 data bits and no parity,
    // so those two cannot be shown here.
    const struct termios seen = device.LineSettings();
    // Wine 8 sets B1200; Wine 10 sets the speed by number (BOTHER).
    const std::pair<unsigned, unsigned> speeds = device.LineSpeeds();
    probe.WriteLine("");
    EXPECT_EQ(std::optional<std::string>(kClosed), probe.ReadLine(deadline));
    EXPECT_EQ(std::optional<int>(0), probe.Wait(deadline));

    EXPECT_EQ(std::make_pair(1200u, 1200u), speeds) << "output, input bits per second";
    struct Flags
    {
        const char* what;
        tcflag_t field, mask, expected;
    };
    const Flags flags[] = {
        {"one stop bit", seen.c_cflag, CSTOPB, 0},
        {"receiver on, modem lines ignored", seen.c_cflag, CREAD | CLOCAL, CREAD | CLOCAL},
        {"no hardware flow control", seen.c_cflag, CRTSCTS, 0},
        {"no software flow control", seen.c_iflag, IXON | IXOFF, 0},
        {"no CR to NL on input", seen.c_iflag, ICRNL, 0},
        {"no output processing", seen.c_oflag, OPOST, 0},
        {"no line editing, echo or signals", seen.c_lflag, ICANON | ECHO | ISIG, 0},
    };
    for (const Flags& f : flags)
        EXPECT_EQ(f.expected, f.field & f.mask) << f.what;
}

TEST_F(WineSerialLink, SendsEveryByteValueUnchanged)
{
    ComPortOnPty port("COM5");
    const std::vector<std::string> printed = RunProbe(
        {"open", "COM5", "delay", "0", "write", "all", "close"});
    EXPECT_EQ((std::vector<std::string>{kOpened, "write true state 1", kClosed}), printed);

    std::vector<unsigned char> all;
    all.reserve(256);
    for (int value = 0; value < 256; ++value)
        all.push_back(static_cast<unsigned char>(value));
    ASSERT_TRUE(port.Device().WaitForReceived(all.size()));
    // Anything a cooked line adds (0A as 0D 0A) would be in by now.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(all, port.Device().ReceivedBytes());
}

TEST_F(WineSerialLink, WriteIsPacedWithAPauseAfterEveryByte)
{
    const std::vector<unsigned char> bytes = {0x40, 0xF2, 0x00, 0xFA, 0x01};
    const milliseconds delay(30);
    // The master sees a byte when its thread wakes, never before it was written but possibly
    // late, so a gap can look shorter than it was by the lateness of its first byte. A short
    // gap that is real comes back on every run; the check passes when one of a few runs shows
    // every gap at least the pause less kSightingJitter.
    constexpr int kRuns = 3;
    constexpr auto kSightingJitter = milliseconds(5);
    std::string shortGaps;
    for (int run = 0; run < kRuns; ++run)
    {
        ComPortOnPty port("COM5");
        const std::vector<std::string> printed = RunProbe(
            {"open", "COM5", "delay", "30", "write", "40F200FA01", "close"});
        ASSERT_EQ((std::vector<std::string>{kOpened, "write true state 1", kClosed}), printed);
        ASSERT_TRUE(port.Device().WaitForReceived(bytes.size()));
        const std::vector<PtyDevice::Byte> received = port.Device().Received();
        ASSERT_EQ(bytes, port.Device().ReceivedBytes());

        shortGaps.clear();
        for (std::size_t i = 1; i < received.size(); ++i)
        {
            const auto gap = received[i].time - received[i - 1].time;
            if (gap < delay - kSightingJitter)
                shortGaps += " before byte " + std::to_string(i) + ": " + std::to_string(Ms(gap)) +
                             " ms;";
        }
        if (shortGaps.empty())
            break;
    }
    EXPECT_TRUE(shortGaps.empty())
        << "short gaps on each of " << kRuns << " runs, the last:" << shortGaps;
}

TEST_F(WineSerialLink, DeviceGoneInTheMiddleShowsDeviceErrorOnceAndFaultsTheLink)
{
    ComPortOnPty port("COM5");
    port.Device().UnplugAfter(2);
    // Wine fails every WriteFile after the hang-up (ERROR_NOT_READY). The second Write, on the
    // faulted link, is refused without a box.
    const std::vector<std::string> printed = RunProbe(
        {"open", "COM5", "delay", "30", "write", "40F200FA01", "write", "40", "close"});
    const std::string box =
        R"(box "Device Error" "Error Sending Data. Device has been disconnected." style 0x805)";
    // style: wxOK | wxCENTRE | wxICON_INFORMATION
    EXPECT_EQ((std::vector<std::string>{kOpened, box, "write false state 2", "write false state 2",
                                        kClosed}),
              printed);
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2}), port.Device().ReceivedBytes());
}

TEST_F(WineSerialLink, AWriteThatTimesOutShowsDeviceErrorAndFaultsTheLink)
{
    ComPortOnPty port("COM5");
    ChildProcess probe({"wine", g_probe, "open", "COM5", "hold", "write", "40", "close"},
                       ChildProcess::kCaptureOutput | ChildProcess::kWithInput);
    const auto deadline = Clock::now() + kProgramLimit;
    ASSERT_EQ(std::optional<std::string>(kOpened), probe.ReadLine(deadline));
    ASSERT_EQ(std::optional<std::string>("holding"), probe.ReadLine(deadline));
    // The write finds no room and runs out of its time (1000 + 3000 ms for one byte); Windows
    // then reports success with nothing written.
    port.Device().StopReadingAndFill();
    probe.WriteLine("");
    EXPECT_EQ((std::vector<std::string>{
                  "box \"Device Error\" \"Error Sending Data. Device has been disconnected.\" "
                  "style 0x805",
                  "write false state 2", kClosed}),
              probe.ReadLines(deadline));
    EXPECT_EQ(std::optional<int>(0), probe.Wait(deadline));
}

TEST_F(WineSerialLink, MissingPortFailsWithErrorOpeningPort)
{
    struct Case
    {
        const char* what;
        const char* port;
        const char* linkTarget; // null: no dosdevices link at all
    };
    const Case cases[] = {
        {"a port Wine has no mapping for", "COM42", nullptr},
        {"a port whose device is gone", "COM43", "/dev/pts/tarvex-gone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string link = DosDeviceLink(c.port);
        unlink(link.c_str());
        if (c.linkTarget)
        {
            ASSERT_EQ(0, symlink(c.linkTarget, link.c_str()));
        }
        const std::vector<std::string> printed = RunProbe({"open", c.port, "close"});
        // The link also says why on standard error, naming the path it opened.
        const CommandResult withErrors = RunCommand(
            {"sh", "-c", R"(exec wine "$0" open "$1" close 2>&1)", g_probe, c.port}, kProgramLimit);
        unlink(link.c_str());
        EXPECT_EQ(
            (std::vector<std::string>{"open false state 2 error Error Opening Port", kClosed}),
            printed);
        const std::string diagnostic = std::string(R"(tarvex-programmer: \\.\)") + c.port + ": ";
        EXPECT_TRUE(std::any_of(withErrors.lines.begin(), withErrors.lines.end(),
                                [&](const std::string& line) {
                                    return line.rfind(diagnostic, 0) == 0 &&
                                           line.size() > diagnostic.size();
                                }))
            << "no line \"" << diagnostic << "<reason>\" in:" << Joined(withErrors.lines);
    }
}

// ---- the program as a whole ------------------------------------------------------------------

const std::string kSettingsKey = R"(HKCU\Software\Tarvex Controls\5871)";
const std::string kPortTableKey = R"(HKLM\HARDWARE\DEVICEMAP\SERIALCOMM)";

CommandResult Wine(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), "wine");
    return RunCommand(argv, kProgramLimit);
}

// The values of a registry key as `wine reg query` lists them: name -> "TYPE DATA".
std::map<std::string, std::string> QueryKey(const std::string& key)
{
    std::map<std::string, std::string> values;
    const CommandResult listed = Wine({"reg", "query", key});
    for (const std::string& line : listed.lines)
    {
        std::istringstream words(line);
        std::string name, type;
        if (words >> name >> type && type.rfind("REG_", 0) == 0)
        {
            std::string data;
            std::getline(words >> std::ws, data);
            values[name] = type.append(" ").append(data);
        }
    }
    return values;
}

// The Linux path of a folder that Windows names by an environment variable, such as
// %LOCALAPPDATA%; empty when Wine does not know it.
std::string WindowsFolder(const std::string& variable)
{
    const CommandResult echoed = Wine({"cmd", "/c", "echo", variable});
    if (echoed.status != std::optional<int>(0) || echoed.lines.empty() ||
        echoed.lines[0] == variable)
        return {};
    const CommandResult path = RunCommand({"winepath", "-u", echoed.lines[0]}, kProgramLimit);
    return path.lines.empty() ? std::string() : path.lines[0];
}

// A port listed in the registry's table of ports, where the program looks for it (a dosdevices
// link alone does not list it), for as long as the object lives.
class ListedPort
{
public:
    // valueName: the registry value that lists it, one per port listed at once.
    explicit ListedPort(const std::string& portName, std::string valueName = "\\Device\\TarvexPty")
        : m_valueName(std::move(valueName))
    {
        for (const auto& [name, value] : QueryKey(kPortTableKey))
            m_listed = m_listed || value == "REG_SZ " + portName;
        if (m_listed)
            return;
        m_added = Wine({"reg", "add", kPortTableKey, "/v", m_valueName, "/t", "REG_SZ", "/d",
                        portName, "/f"})
                      .status == std::optional<int>(0);
        m_listed = m_added;
    }
    ~ListedPort()
    {
        if (m_added)
            Wine({"reg", "delete", kPortTableKey, "/v", m_valueName, "/f"});
    }
    ListedPort(const ListedPort&) = delete;
    ListedPort& operator=(const ListedPort&) = delete;

    bool Listed() const { return m_listed; }

private:
    std::string m_valueName;
    bool m_listed = false;
    bool m_added = false;
};

// The program's settings key, removed before and after the test.
class FreshSettings
{
public:
    FreshSettings() { Remove(); }
    ~FreshSettings() { Remove(); }
    FreshSettings(const FreshSettings&) = delete;
    FreshSettings& operator=(const FreshSettings&) = delete;

private:
    static void Remove() { Wine({"reg", "delete", "HKCU\\Software\\Tarvex Controls", "/f"}); }
};

using WineProgram = WineTest;

TEST_F(WineProgram, ProgramsTheDeviceFromTheKeyboardAndStoresItsSettingsOnExit)
{
    Keyboard keyboard;
    if (RunCommand({"sh", "-c", "command -v xdotool"}).status != std::optional<int>(0) ||
        !keyboard.Usable())
        GTEST_SKIP() << "needs xdotool and the XTEST library (libXtst.so.6) to find the window "
                        "and press its keys";

    ComPortOnPty port("COM5");
    const PtyDevice& device = port.Device();
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;

    // The settings a user left: COM5, "12g", 250; no window geometry yet.
    const FreshSettings settings;
    for (const std::vector<std::string>& value :
         {std::vector<std::string>{"/v", "Comport", "/t", "REG_SZ", "/d", "COM5"},
          std::vector<std::string>{"/v", "Sensitivity", "/t", "REG_DWORD", "/d", "1"},
          std::vector<std::string>{"/v", "Threshold", "/t", "REG_SZ", "/d", "250"}})
    {
        std::vector<std::string> add = {"reg", "add", kSettingsKey};
        add.insert(add.end(), value.begin(), value.end());
        add.emplace_back("/f");
        ASSERT_EQ(std::optional<int>(0), Wine(add).status) << value[1];
    }

    // The window records each operation in its own file: only this run's here.
    const std::string localData = WindowsFolder("%LOCALAPPDATA%");
    ASSERT_FALSE(localData.empty()) << "Wine names no folder %LOCALAPPDATA%";
    const std::string records = localData + "/tarvex-programmer/records.jsonl";
    std::remove(records.c_str());

    ChildProcess program({"wine", g_program}, 0);
    const auto deadline = Clock::now() + kProgramLimit;

    // The window maps; "Program" has the focus, so Return presses it.
    ChildProcess search({"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                         "^Tarvex - Accelerometer$"});
    const std::optional<std::string> window = search.ReadLine(deadline);
    if (!window || window->empty())
        FAIL() << "the main window did not map";
    ASSERT_EQ(std::optional<int>(0),
              RunCommand({"timeout", "30", "xdotool", "windowfocus", "--sync", *window}).status);
    const auto pressed = keyboard.Press("Return");

    ASSERT_TRUE(device.WaitForReceived(5, seconds(30)));
    const std::vector<PtyDevice::Byte> received = device.Received();
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());
    EXPECT_GE(Ms(received[0].time - pressed), 500.0) << "the port settles 500 ms first";

    // Return presses only the focused button: in the threshold field (before "Program" in the
    // tab order) it must not count as OK, whose identifier "Program" happens to have.
    keyboard.Press("Tab", "Shift_L");
    keyboard.Press("Return");
    EXPECT_FALSE(device.WaitForReceived(6, seconds(2)))
        << "Return in the threshold field programmed";

    // Back over "Program" to "Exit", which stores the settings and ends the program.
    keyboard.Press("Tab");
    keyboard.Press("Tab");
    keyboard.Press("Return");
    EXPECT_EQ(std::optional<int>(0), program.Wait(deadline)) << "the program's exit status";
    EXPECT_EQ(5u, device.ReceivedCount()) << "bytes after the command";

    const std::map<std::string, std::string> stored = QueryKey(kSettingsKey);
    EXPECT_EQ("REG_SZ COM5", stored.count("Comport") ? stored.at("Comport") : "missing");
    EXPECT_EQ("REG_DWORD 0x1", stored.count("Sensitivity") ? stored.at("Sensitivity") : "missing");
    EXPECT_EQ("REG_SZ 250", stored.count("Threshold") ? stored.at("Threshold") : "missing");
    for (const char* geometry : {"Width", "Height", "PosX", "PosY"})
        EXPECT_EQ(1u, stored.count(geometry)) << geometry << " stored";

    const std::vector<std::string> lines = FileLines(records);
    std::remove(records.c_str());
    ASSERT_EQ(1u, lines.size()) << records << ":" << Joined(lines);
    const auto record = nlohmann::ordered_json::parse(lines[0], nullptr, false);
    ASSERT_TRUE(record.is_object()) << lines[0];
    EXPECT_EQ(kRecordKeysInOrder, KeysInOrder(record));
    const auto expected = nlohmann::ordered_json::parse(R"({
        "program": "tarvex-programmer", "operation": "program", "port": "COM5", "range": "12g",
        "threshold": 250, "bytes": "40 F2 00 FA 01", "sent": 5, "outcome": "done", "error": null,
        "socket": null, "batch": null, "attempt": 1})");
    for (const auto& item : expected.items())
        EXPECT_EQ(item.value(), record.value(item.key(), nlohmann::ordered_json("missing")))
            << item.key();
}
// ---- tarvex-cli.exe ------------------------------------------------------------------------

class WineCli : public WineTest
{
protected:
    void SetUp() override
    {
        WineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(g_cli.empty()) << "usage: wine_driver_test ... PROGRAM.exe TARVEX_CLI.exe";
    }

    static CommandResult Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), g_cli);
        return Wine(args);
    }
};

TEST_F(WineCli, ListsProgramsAndZeroesOnAListedPort)
{
    ComPortOnPty port("COM5");
    const PtyDevice& device = port.Device();
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;

    const CommandResult list = Cli({"list"});
    EXPECT_EQ(std::optional<int>(0), list.status);
    EXPECT_TRUE(std::any_of(list.lines.begin(), list.lines.end(),
                            [](const std::string& line) { return line.rfind("COM5", 0) == 0; }))
        << Joined(list.lines);

    // Case ignored, as the window matches a stored port.
    const CommandResult program = Cli(
        {"program", "--port", "com5", "--range", "12g", "--threshold", "250"});
    EXPECT_EQ(std::optional<int>(0), program.status);
    EXPECT_EQ((std::vector<std::string>{"sent 40 F2 00 FA 01 to COM5"}), program.lines);
    ASSERT_TRUE(device.WaitForReceived(5, seconds(10)));

    const CommandResult zero = Cli({"zero", "--port", "COM5", "--json"});
    EXPECT_EQ(std::optional<int>(0), zero.status);
    ASSERT_EQ(1u, zero.lines.size()) << Joined(zero.lines);
    EXPECT_NE(std::string::npos, zero.lines[0].find("\"outcome\": \"done\", \"port\": \"COM5\", "
                                                    "\"bytes\": \"40 A7\", \"sent\": 2"))
        << zero.lines[0];
    ASSERT_TRUE(device.WaitForReceived(7, seconds(10)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01, 0x40, 0xA7}),
              device.ReceivedBytes());
}

// Two COM ports at once: both get their bytes, each with its own settle and pacing, at the same
// time; a port not there is told for itself and the others are done.
TEST_F(WineCli, ProgramsTwoComPortsAtOnceAndTellsAMissingOneForItself)
{
    ComPortOnPty com5("COM5");
    ComPortOnPty com6("COM6");
    const ListedPort listed5("COM5");
    const ListedPort listed6("COM6", "\\Device\\TarvexPty6");
    ASSERT_TRUE(listed5.Listed() && listed6.Listed()) << "COM5 and COM6 in " << kPortTableKey;

    const auto start = std::chrono::steady_clock::now();
    const CommandResult both = Cli({"program", "--port", "COM5", "--port", "COM6", "--port", "COM9",
                                    "--range", "12g", "--threshold", "250"});
    EXPECT_EQ(std::optional<int>(3), both.status);
    ASSERT_EQ(3u, both.lines.size()) << Joined(both.lines);
    EXPECT_EQ("COM5: done: sent 40 F2 00 FA 01 to COM5", both.lines[0]);
    EXPECT_EQ("COM6: done: sent 40 F2 00 FA 01 to COM6", both.lines[1]);
    EXPECT_EQ(0u, both.lines[2].rfind("COM9: failed: ", 0)) << both.lines[2];

    std::vector<std::chrono::steady_clock::time_point> firsts, lasts;
    for (PtyDevice* device : {&com5.Device(), &com6.Device()})
    {
        ASSERT_TRUE(device->WaitForReceived(5, seconds(10)));
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}),
                  device->ReceivedBytes());
        const std::vector<PtyDevice::Byte> received = device->Received();
        // The settle and the pacing, each port its own: never sooner than that after the start.
        for (std::size_t i = 0; i < received.size(); ++i)
            EXPECT_GE(received[i].time - start, milliseconds(500 + 30 * static_cast<int>(i))) << i;
        firsts.push_back(received.front().time);
        lasts.push_back(received.back().time);
    }
    EXPECT_LT(std::max(firsts[0], firsts[1]), std::min(lasts[0], lasts[1]))
        << "the ports were written one after another";
}

// A station fed from a pipe, as a scanner bridge feeds it: a unit a line, each recorded with its
// identifier in the file asked for, and the summary last.
TEST_F(WineCli, AStationProgramsAUnitALineFromAPipeAndRecordsEach)
{
    ComPortOnPty port("COM5");
    const PtyDevice& device = port.Device();
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;
    char folder[] = "/tmp/tarvex-wine-records-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    const std::string file = std::string(folder) + "/station.jsonl";

    const CommandResult station = RunCommand(
        {"sh", "-c", R"(printf 'W-1\r\n\nW-2\n' | exec wine "$0" "$@" 2>/dev/null)", g_cli,
         "station", "--port", "COM5", "--range", "12g", "--threshold", "250", "--station", "wine-1",
         "--record", "Z:" + file},
        kProgramLimit);
    EXPECT_EQ(std::optional<int>(0), station.status) << Joined(station.lines);
    EXPECT_EQ((std::vector<std::string>{"W-1: done: sent 40 F2 00 FA 01 to COM5",
                                        "(no identifier): done: sent 40 F2 00 FA 01 to COM5",
                                        "W-2: done: sent 40 F2 00 FA 01 to COM5",
                                        "summary: done 3, partial 0, failed 0"}),
              station.lines);
    EXPECT_TRUE(device.WaitForReceived(15, seconds(10)));

    std::ifstream records(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(records, line);)
        lines.push_back(line);
    ASSERT_EQ(3u, lines.size());
    const char* const units[] = {R"("unit":"W-1")", R"("unit":null)", R"("unit":"W-2")"};
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_NE(std::string::npos, lines[i].find(units[i])) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find(R"("station":"wine-1")")) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find(R"("outcome":"done")")) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find(R"("program":"tarvex-cli")")) << lines[i];
    }
    std::remove(file.c_str());
    ::rmdir(folder);
}

// A station over two COM ports: two scans fill both sockets, named 1 and 2, and program both at
// once; the batch's line and the summary follow.
TEST_F(WineCli, AStationOverTwoComPortsProgramsBothScansAtOnce)
{
    ComPortOnPty com5("COM5");
    ComPortOnPty com6("COM6");
    const ListedPort listed5("COM5");
    const ListedPort listed6("COM6", "\\Device\\TarvexPty6");
    ASSERT_TRUE(listed5.Listed() && listed6.Listed()) << "COM5 and COM6 in " << kPortTableKey;

    const CommandResult station = RunCommand(
        {"sh", "-c", R"(printf 'W-1\r\nW-2\r\n' | exec wine "$0" "$@" 2>/dev/null)", g_cli,
         "station", "--port", "COM5", "--port", "COM6", "--range", "12g", "--threshold", "250",
         "--no-record"},
        kProgramLimit);
    EXPECT_EQ(std::optional<int>(0), station.status) << Joined(station.lines);
    std::vector<std::string> lines = station.lines;
    ASSERT_EQ(4u, lines.size()) << Joined(lines);
    std::sort(lines.begin(), lines.begin() + 2); // the two sockets end together, in any order
    EXPECT_EQ((std::vector<std::string>{"1: W-1: done: sent 40 F2 00 FA 01 to COM5",
                                        "2: W-2: done: sent 40 F2 00 FA 01 to COM6",
                                        "batch 1: done 2, partial 0, failed 0",
                                        "summary: done 2, partial 0, failed 0"}),
              lines);
    for (PtyDevice* device : {&com5.Device(), &com6.Device()})
    {
        ASSERT_TRUE(device->WaitForReceived(5, seconds(10)));
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}),
                  device->ReceivedBytes());
    }
}

// A scanner that ends each label with a carriage return alone: every CR ends a unit, and a CR LF
// is one line end, not two.
TEST_F(WineCli, AStationTakesACarriageReturnAloneAsTheEndOfAUnit)
{
    ComPortOnPty port("COM5");
    const PtyDevice& device = port.Device();
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;

    const CommandResult station = RunCommand(
        {"sh", "-c", R"(printf 'W-1\rW-2\r\nW-3\r' | exec wine "$0" "$@" 2>/dev/null)", g_cli,
         "station", "--port", "COM5", "--range", "12g", "--threshold", "250", "--no-record"},
        kProgramLimit);
    EXPECT_EQ(std::optional<int>(0), station.status) << Joined(station.lines);
    EXPECT_EQ((std::vector<std::string>{"W-1: done: sent 40 F2 00 FA 01 to COM5",
                                        "W-2: done: sent 40 F2 00 FA 01 to COM5",
                                        "W-3: done: sent 40 F2 00 FA 01 to COM5",
                                        "summary: done 3, partial 0, failed 0"}),
              station.lines);
    EXPECT_TRUE(device.WaitForReceived(15, seconds(10)));
}

// Arguments that the ANSI code page cannot hold, as a technician names a line's folder and
// station: the record goes into the German and Chinese folders named, made on the way, and
// carries the station's name as given.
TEST_F(WineCli, ArgumentsInGermanAndChineseReachTheRecordAsGiven)
{
    ComPortOnPty port("COM5");
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;
    const TempDir folder("tarvex-wine-names");
    const std::string file = folder.Path() + "/Prüfung/测试/records.jsonl";

    // A UTF-8 locale, so that Wine hands the program these characters, not bytes.
    const CommandResult station = RunCommand(
        {"env", "LC_ALL=C.UTF-8", "sh", "-c", R"(echo W-1 | exec wine "$0" "$@")", g_cli, "station",
         "--port", "COM5", "--range", "12g", "--threshold", "250", "--station", "Prüfstand-测试",
         "--record", "Z:" + file},
        kProgramLimit);
    EXPECT_EQ(std::optional<int>(0), station.status) << Joined(station.lines);
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(1u, lines.size()) << file << ": " << Joined(station.lines);
    const nlohmann::json record = nlohmann::json::parse(lines[0], nullptr, false);
    ASSERT_TRUE(record.is_object()) << lines[0];
    EXPECT_EQ("Prüfstand-测试", record.value("station", "")) << lines[0];
    EXPECT_EQ("W-1", record.value("unit", "")) << lines[0];
}

// A record file whose last line was torn (a crash, a full disk): each later record starts a line
// of its own, and records reads them and names the torn line.
TEST_F(WineCli, RecordsAfterATornLineAreEachOnALineOfTheirOwn)
{
    ComPortOnPty port("COM5");
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;
    char folder[] = "/tmp/tarvex-wine-records-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder));
    const std::string file = std::string(folder) + "/records.jsonl";
    ASSERT_EQ(std::optional<int>(0),
              Cli({"zero", "--port", "COM5", "--record", "Z:" + file}).status);
    std::string whole;
    {
        std::ifstream in(file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t firstEnd = whole.find('\n');
    ASSERT_NE(std::string::npos, firstEnd) << whole;
    ASSERT_GT(firstEnd, 150u) << whole;

    struct Case
    {
        std::size_t cut;
        std::size_t records; // what records prints afterwards
        int status;          // 1 while the torn line is named
    };
    for (const Case& c : {Case{150, 2, 1}, Case{firstEnd, 3, 0}})
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, c.cut);
        for (int run = 0; run < 2; ++run)
        {
            EXPECT_EQ(std::optional<int>(0),
                      Cli({"zero", "--port", "COM5", "--record", "Z:" + file}).status)
                << c.cut;
        }
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(0u, text.rfind(whole.substr(0, c.cut) + "\n{", 0)) << "the torn line stays";
        EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n')) << text;
        const CommandResult read = Cli({"records", "Z:" + file});
        EXPECT_EQ(std::optional<int>(c.status), read.status) << c.cut << ":" << Joined(read.lines);
        EXPECT_EQ(c.records,
                  static_cast<std::size_t>(std::count_if(
                      read.lines.begin(), read.lines.end(),
                      [](const std::string& line) { return line.rfind("{\"time\":", 0) == 0; })))
            << c.cut << ":" << Joined(read.lines);
    }
    std::remove(file.c_str());
    ::rmdir(folder);
}

TEST_F(WineCli, FromSettingsSendsWhatTheWindowStoredAndWritesNothing)
{
    ComPortOnPty port("COM5");
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;

    // Verbatim: a port name in other letters, a threshold with a space before it, and a
    // "Sensitivity" the window does not know, which it sends as 4g.
    const FreshSettings settings;
    // Nothing stored: a usage error, and no key is left behind by the reading.
    EXPECT_EQ(std::optional<int>(2), Cli({"zero", "--from-settings"}).status);
    EXPECT_NE(std::optional<int>(0),
              Wine({"reg", "query", "HKCU\\Software\\Tarvex Controls"}).status)
        << "tarvex-cli made the settings key";

    for (const std::vector<std::string>& value :
         {std::vector<std::string>{"/v", "Comport", "/t", "REG_SZ", "/d", "com5"},
          std::vector<std::string>{"/v", "Sensitivity", "/t", "REG_DWORD", "/d", "7"},
          std::vector<std::string>{"/v", "Threshold", "/t", "REG_SZ", "/d", " 250"}})
    {
        std::vector<std::string> add = {"reg", "add", kSettingsKey};
        add.insert(add.end(), value.begin(), value.end());
        add.emplace_back("/f");
        ASSERT_EQ(std::optional<int>(0), Wine(add).status) << value[1];
    }
    const std::map<std::string, std::string> before = QueryKey(kSettingsKey);

    const CommandResult program = Cli({"program", "--from-settings"});
    EXPECT_EQ(std::optional<int>(0), program.status);
    EXPECT_EQ((std::vector<std::string>{"sent 40 F2 00 FA 00 to COM5"}), program.lines);
    ASSERT_TRUE(port.Device().WaitForReceived(5, seconds(10)));
    EXPECT_EQ(before, QueryKey(kSettingsKey));
}

TEST_F(WineCli, RefusesAMissingPortAndABadThreshold)
{
    ComPortOnPty port("COM5");
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;

    EXPECT_EQ(std::optional<int>(3), Cli({"zero", "--port", "COM42"}).status);
    EXPECT_EQ(std::optional<int>(2),
              Cli({"program", "--port", "COM5", "--range", "4g", "--threshold", "abc"}).status);
    EXPECT_EQ(std::optional<int>(2), Cli({"program", "--port", "COM5"}).status);
    EXPECT_EQ(0u, port.Device().ReceivedCount());
}

// --wait: a port that the system lists only later (an adapter plugged in meanwhile) is taken
// as soon as it is there.
TEST_F(WineCli, WaitsForAPortThatIsListedLater)
{
    ComPortOnPty port("COM5");
    for (const auto& [name, value] : QueryKey(kPortTableKey))
        if (value == "REG_SZ COM5")
            GTEST_SKIP() << "this Wine lists COM5 already (" << name << ")";

    ChildProcess cli({"sh", "-c", R"(exec wine "$0" "$@" 2>&1)", g_cli, "program", "--port", "COM5",
                      "--range", "4g", "--threshold", "250", "--wait", "30"});
    const auto deadline = Clock::now() + kProgramLimit;
    const std::string waiting = "tarvex-cli: waiting for the port (Ctrl-C to stop)";
    std::vector<std::string> said;
    while (std::optional<std::string> line = cli.ReadLine(deadline))
    {
        said.push_back(*line);
        if (*line == waiting)
            break;
    }
    ASSERT_TRUE(!said.empty() && said.back() == waiting) << Joined(said);

    std::this_thread::sleep_for(seconds(1));
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;
    const std::vector<std::string> rest = cli.ReadLines(deadline);
    EXPECT_EQ(std::optional<int>(0), cli.Wait(deadline)) << Joined(said) << Joined(rest);
    EXPECT_NE(rest.end(), std::find(rest.begin(), rest.end(), "sent 40 F2 00 FA 00 to COM5"))
        << Joined(rest);
    ASSERT_TRUE(port.Device().WaitForReceived(5, seconds(10)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x00}),
              port.Device().ReceivedBytes());
}

// --wait with a limit: when it runs out, the status is the last reason's, told with how long it
// waited.
TEST_F(WineCli, GivesUpWaitingForAPortThatNeverComesAndSaysHowLong)
{
    const CommandResult waited = RunCommand({"sh", "-c", R"(exec wine "$0" "$@" 2>&1)", g_cli,
                                             "program", "--port", "COM42", "--range", "4g",
                                             "--threshold", "250", "--wait", "1"},
                                            kProgramLimit);
    EXPECT_EQ(std::optional<int>(3), waited.status) << Joined(waited.lines);
    const std::regex gaveUp(
        R"(tarvex-cli: no listed port is called "COM42" \(waited ([0-9]+\.[0-9]) s\))");
    std::smatch match;
    const auto told = std::find_if(waited.lines.begin(), waited.lines.end(),
                                   [&](const std::string& line)
                                   { return std::regex_match(line, match, gaveUp); });
    ASSERT_NE(waited.lines.end(), told) << Joined(waited.lines);
    EXPECT_GE(std::stod(match[1].str()), 1.0) << *told;
}

// Windows speaks the user's language, and its words for an error come in that language's code
// page unless asked for in UTF-16. Here the user's language is Chinese (the locale of the Wine
// process): a write cut short reaches standard error, redirected as a script or a log takes it,
// as UTF-8 with the system's Chinese words and every word of ours. What scripts read, the record
// and --json, says the same in English, the system's words too.
TEST_F(WineCli, AWriteCutShortTellsTheSystemsWordsInTheUsersLanguageWhole)
{
    const char* const kLocale = "zh_CN.UTF-8";
    const locale_t chinese = newlocale(LC_ALL_MASK, kLocale, static_cast<locale_t>(nullptr));
    if (chinese == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << kLocale << " is not installed, so Wine cannot speak Chinese "
                     << "(sh scripts/install-deps.sh windows makes it)";
    freelocale(chinese);

    ComPortOnPty port("COM5");
    const ListedPort listed("COM5");
    ASSERT_TRUE(listed.Listed()) << "COM5 in " << kPortTableKey;
    const TempDir folder("tarvex-wine-english");
    const std::string records = folder.Path() + "/records.jsonl";
    const std::string json = folder.Path() + "/result.json";
    port.Device().UnplugAfter(2);
    const std::string language = kLocale;
    const CommandResult errors = RunCommand(
        {"env", "LANG=" + language, "LC_ALL=" + language, "sh", "-c",
         R"(json=$1; shift; exec wine "$0" "$@" 2>&1 >"$json")", g_cli, json, "program", "--port",
         "COM5", "--range", "4g", "--threshold", "250", "--json", "--record", "Z:" + records},
        kProgramLimit);
    EXPECT_EQ(std::optional<int>(1), errors.status);

    for (const std::string& line : errors.lines)
        for (std::size_t i = 0; i < line.size();
             i += std::max<std::size_t>(1, Utf8SequenceLength(line, i)))
            ASSERT_NE(0u, Utf8SequenceLength(line, i))
                << "no UTF-8 at byte " << i << " of: " << line;
    // Ours, in Chinese too, around the system's words: "... 5 个字节中的 N 个，随后失败（<words>
    // (error 21)）。" How many bytes went out depends on when the device's thread ran.
    const std::string middle = "个，随后失败（";
    const std::string after = " (error 21)）。";
    const auto explained = std::find_if(
        errors.lines.begin(), errors.lines.end(),
        [&](const std::string& line)
        {
            return line.rfind("tarvex-cli: 端口接收了命令 5 个字节中的 ", 0) == 0 &&
                   line.find(middle) != std::string::npos && line.size() > after.size() &&
                   line.compare(line.size() - after.size(), after.size(), after) == 0;
        });
    ASSERT_NE(errors.lines.end(), explained) << Joined(errors.lines);
    const std::size_t start = explained->find(middle) + middle.size();
    const std::vector<char32_t> words = DecodeUtf8(
        explained->substr(start, explained->size() - start - after.size()));
    EXPECT_TRUE(std::any_of(words.begin(), words.end(),
                            [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }))
        << "the system's words are not Chinese: " << *explained;
    EXPECT_NE(errors.lines.end(),
              std::find(errors.lines.begin(), errors.lines.end(),
                        "传感器可能只编程了一部分：请重新连接传感器，然后再次运行该命令。"))
        << Joined(errors.lines);

    const std::vector<std::string> recorded = FileLines(records);
    ASSERT_EQ(1u, recorded.size()) << Joined(recorded);
    const std::string printed = FileText(json);
    // "... then failed (<English words> (error 21)). The sensor may ..."
    const std::regex english(R"(, then failed \([ -~]+ \(error 21\)\)\.)");
    for (const auto& [what, text] :
         {std::pair<const char*, std::string>{"the record", recorded[0]}, {"--json", printed}})
    {
        SCOPED_TRACE(what);
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << text;
        ASSERT_TRUE(parsed.contains("error") && parsed["error"].is_string()) << text;
        const std::string error = parsed["error"].get<std::string>();
        EXPECT_TRUE(std::all_of(error.begin(), error.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            << "not English: " << error;
        EXPECT_TRUE(std::regex_search(error, english)) << error;
    }
}
// ---- the station window --------------------------------------------------------------------

using WineStation = WineTest;

// Two COM ports on pseudo-terminals, two scans typed with Enter: both devices get the command
// at once, and Ctrl+Q ends the station with status 0.
TEST_F(WineStation, TwoScansProgramBothPortsAtOnce)
{
    ASSERT_FALSE(g_station.empty()) << "usage: wine_driver_test ... TARVEX_CLI.exe STATION.exe";
    Keyboard keyboard;
    if (RunCommand({"sh", "-c", "command -v xdotool"}).status != std::optional<int>(0) ||
        !keyboard.Usable())
        GTEST_SKIP() << "needs xdotool and the XTEST library (libXtst.so.6) to find the window "
                        "and press its keys";
    ComPortOnPty first("COM5");
    ComPortOnPty second("COM6");
    const ListedPort listedFirst("COM5");
    const ListedPort listedSecond("COM6", "\\Device\\TarvexPty2");
    ASSERT_TRUE(listedFirst.Listed() && listedSecond.Listed()) << "COM5, COM6 in " << kPortTableKey;

    ChildProcess station({"wine", g_station, "--port", "COM5", "--port", "COM6", "--range", "4g",
                          "--threshold", "250", "--no-record"},
                         0);
    const auto deadline = Clock::now() + kProgramLimit;
    ChildProcess search({"timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                         "^Tarvex Station$"});
    const std::optional<std::string> window = search.ReadLine(deadline);
    if (!window || window->empty())
        FAIL() << "the station window did not map";
    ASSERT_EQ(std::optional<int>(0),
              RunCommand({"timeout", "30", "xdotool", "windowfocus", "--sync", *window}).status);
    // A scanner types the label and Enter; the scan field has the focus.
    for (const char* key : {"a", "1", "Return", "a", "2", "Return"})
        keyboard.Press(key);

    const std::vector<unsigned char> command = {0x40, 0xF2, 0x00, 0xFA, 0x00};
    ASSERT_TRUE(first.Device().WaitForReceived(5, seconds(30))) << "COM5 got nothing whole";
    ASSERT_TRUE(second.Device().WaitForReceived(5, seconds(30))) << "COM6 got nothing whole";
    EXPECT_EQ(command, first.Device().ReceivedBytes());
    EXPECT_EQ(command, second.Device().ReceivedBytes());
    const auto apart = first.Device().Received()[0].time - second.Device().Received()[0].time;
    EXPECT_LT(std::abs(Ms(apart)), 300.0) << "the two ports were not programmed at once";

    // The batch is over once both have their bytes and the pause after the last: then Ctrl+Q.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keyboard.Press("q", "Control_L");
    EXPECT_EQ(std::optional<int>(0), station.Wait(deadline)) << "the station's exit status";
}

} // namespace

int main(int argc, char** argv)
{
    TakeOwnSession();
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_probe = argv[1];
    if (argc > 2)
        g_program = argv[2];
    if (argc > 3)
        g_cli = argv[3];
    if (argc > 4)
        g_station = argv[4];
    return RUN_ALL_TESTS();
}
