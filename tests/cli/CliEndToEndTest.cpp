// The built tarvex-cli as a script runs it: in a process of its own, with no display, finding
// /dev/ttyUSB0 through a fake port table, where a pseudo-terminal plays the sensor.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <locale.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakePortTable.h"
#include "ParsedJson.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
using Args = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

template <typename Duration> double Ms(Duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct CliResult
{
    int status = -1; // the exit status; -1 when it did not end by itself in time
    std::string out;
    std::string err;
};

// tarvex-cli started in the fake port table's namespace, its output on pipes of its own.
class CliProcess
{
public:
    CliProcess(const std::string& table, const std::string& slave, const Args& args,
               const Args& prefix = {}, const std::string& configHome = {})
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        Args argv = {TARVEX_PRIVATE_DEV_SCRIPT, table, slave, "--"};
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        argv.emplace_back(TARVEX_CLI);
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        // execv takes char*, which only a non-const string's data() gives.
        // cppcheck-suppress constVariableReference
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("no fork");
        if (pid == 0)
        {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            // No display at all, as on a headless station.
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (!configHome.empty())
                ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        m_child = std::make_unique<StartedChild>(pid);
    }
    ~CliProcess()
    {
        ::close(m_out);
        ::close(m_err);
    }

    pid_t Pid() const { return m_child->Pid(); }

    CliResult Finish()
    {
        CliResult result;
        const std::optional<int> status = m_child->Wait(seconds(30));
        if (status && WIFEXITED(*status))
            result.status = WEXITSTATUS(*status);
        result.out = ReadToEnd(m_out);
        result.err = ReadToEnd(m_err);
        return result;
    }

private:
    std::unique_ptr<StartedChild> m_child;
    int m_out = -1;
    int m_err = -1;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class CliEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
        if (!refusal.empty())
            GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;
        // The program is another process: the fixture holding the port would make it busy.
        m_device.ReleaseSlave();
        // ttyUSB1 is listed, but no node stands behind it: a port gone before it is opened.
        m_table.AddPort("ttyUSB0", "ftdi_sio").AddPort("ttyUSB1", "ftdi_sio");
    }

    CliResult Run(const Args& args, const Args& prefix = {}, const std::string& configHome = {})
    {
        CliProcess cli(m_table.Root(), m_device.SlavePath(), args, prefix, configHome);
        return cli.Finish();
    }

    // Waits until tarvex-cli holds the port (the link makes it exclusive on opening).
    bool WaitUntilHeld()
    {
        const auto deadline = Clock::now() + seconds(20);
        while (Clock::now() < deadline)
        {
            if (m_device.IsExclusive())
                return true;
            std::this_thread::sleep_for(milliseconds(2));
        }
        return false;
    }

    void ExpectPortLeftFree()
    {
        EXPECT_FALSE(m_device.IsExclusive()) << "the port is still exclusive";
        EXPECT_TRUE(PortIsFree(m_device.SlavePath())) << "the port is still locked";
    }

    FakePortTable m_table;
    PtyDevice m_device;
};

TEST_F(CliEndToEnd, ListsThePortsAsTextAndAsJson)
{
    const CliResult text = Run({"list"});
    EXPECT_EQ(0, text.status) << text.err;
    EXPECT_TRUE(Contains(text.out, "/dev/ttyUSB0")) << text.out;
    EXPECT_TRUE(Contains(text.out, "/dev/ttyUSB1")) << text.out;
    EXPECT_EQ("", text.err);

    const CliResult json = Run({"list", "--json"});
    EXPECT_EQ(0, json.status) << json.err;
    EXPECT_EQ("['/dev/ttyUSB0', '/dev/ttyUSB1']\n",
              ParsedByPython(json.out, "sorted(p['name'] for p in d)"))
        << json.out;
    EXPECT_EQ("['by_id', 'description', 'driver', 'manufacturer', 'name', 'pid', 'serial', "
              "'vid']\n",
              ParsedByPython(json.out, "sorted(d[0])"))
        << json.out;
}

TEST_F(CliEndToEnd, ProgramSendsTheWindowsBytesAtTheWindowsPaceWithNoDisplay)
{
    // The reader sees a byte when its thread wakes: a late wake-up shortens the next gap as
    // seen, never the pacing itself. A run with every gap whole shows the pacing; three runs
    // with a short gap each show a fault.
    constexpr int kRuns = 3;
    std::string shortGaps;
    for (int run = 0; run < kRuns; ++run)
    {
        PtyDevice device;
        device.ReleaseSlave();
        const auto start = Clock::now();
        CliProcess cli(m_table.Root(), device.SlavePath(),
                       {"program", "--port", "/DEV/TTYUSB0", "--range", "12g", "--threshold", "250"});
        const CliResult result = cli.Finish();
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ("sent 40 F2 00 FA 01 to /dev/ttyUSB0\n", result.out);
        EXPECT_EQ("", result.err);

        ASSERT_TRUE(device.WaitForReceived(5, seconds(5)));
        const std::vector<PtyDevice::Byte> received = device.Received();
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());
        // The device's 500 ms after the port opens, then 30 ms after every byte: byte i can
        // never be seen sooner than that after the start.
        for (std::size_t i = 0; i < received.size(); ++i)
            EXPECT_GE(Ms(received[i].time - start), 500.0 + 30.0 * static_cast<double>(i)) << i;
        EXPECT_FALSE(device.IsExclusive()) << "the port is still exclusive";
        EXPECT_TRUE(PortIsFree(device.SlavePath())) << "the port is still locked";

        shortGaps.clear();
        for (std::size_t i = 1; i < received.size(); ++i)
        {
            const double gap = Ms(received[i].time - received[i - 1].time);
            if (gap < 30.0 - 5.0)
                shortGaps += " before byte " + std::to_string(i) + ": " + std::to_string(gap) + " ms;";
        }
        if (shortGaps.empty())
            break;
    }
    EXPECT_TRUE(shortGaps.empty()) << "short gaps on each of " << kRuns << " runs, the last:"
                                   << shortGaps;
}

TEST_F(CliEndToEnd, ZeroReportsItsResultAsJson)
{
    const CliResult result = Run({"zero", "--port", "/dev/ttyUSB0", "--json"});
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("('done', '/dev/ttyUSB0', '40 A7', 2, None, 0)\n",
              ParsedByPython(result.out, "(d['outcome'], d['port'], d['bytes'], d['sent'], "
                                         "d['error'], d['exit_code'])"))
        << result.out;
    ASSERT_TRUE(m_device.WaitForReceived(2, seconds(5)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xA7}), m_device.ReceivedBytes());
}

TEST_F(CliEndToEnd, FromSettingsSendsWhatTheWindowWouldAndWritesNothing)
{
    const TempDir home("tarvex-cli-config");
    const std::string settings = home.Path() + "/Tarvex Controls.conf";
    const std::string stored = "[5871]\nComport=/dev/TTYUSB0\nSensitivity=7\nThreshold=+250\n";
    std::ofstream(settings, std::ios::binary) << stored;

    const CliResult result = Run({"program", "--from-settings"}, {}, home.Path());
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("sent 40 F2 00 FA 00 to /dev/ttyUSB0\n", result.out);
    ASSERT_TRUE(m_device.WaitForReceived(5, seconds(5)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x00}), m_device.ReceivedBytes());

    std::ifstream in(settings, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, after);
}

TEST_F(CliEndToEnd, RefusalsExitWithTheirStatusAndSendNothing)
{
    struct Case
    {
        Args args;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"zero", "--port", "/dev/ttyUSB9"}, 3, "/dev/ttyUSB0"}, // the list of ports
        {{"zero", "--port", "/dev/ttyUSB1"}, 3, "/dev/ttyUSB1"}, // listed, gone
        {{"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "2.5"}, 2,
         "Invalid Trigger Value."},
        {{"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "-250"}, 2,
         "Invalid Trigger Value."},
        {{"program", "--port", "/dev/ttyUSB0"}, 2, "Usage:"},
    };
    for (const Case& c : cases)
    {
        const CliResult result = Run(c.args);
        EXPECT_EQ(c.status, result.status) << c.args[2] << ": " << result.err;
        EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
        EXPECT_EQ("", result.out);
    }
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, APortHeldByAnotherProgramIsBusy)
{
    const int holder = ::open(m_device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool held = holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0;
    const CliResult result = held ? Run({"zero", "--port", "/dev/ttyUSB0", "--json"}) : CliResult{};
    if (holder >= 0)
        ::close(holder);
    ASSERT_TRUE(held) << "cannot hold the port as another program would";
    EXPECT_EQ(5, result.status) << result.err;
    EXPECT_EQ("('failed', 0, 5)\n",
              ParsedByPython(result.out, "(d['outcome'], d['sent'], d['exit_code'])"))
        << result.out;
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, PermissionDeniedForAUserWhoMayNotOpenThePort)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run tarvex-cli as a user outside the port's group";
    std::string probe;
    const std::string cli = TARVEX_CLI;
    if (RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x " + cli,
                 seconds(10), &probe) != 0)
        GTEST_SKIP() << "the user nobody cannot run " << cli << " here: " << probe;
    // The table (Root() is <base>/class/tty) must be readable to that user too.
    const std::string tableBase =
        std::filesystem::path(m_table.Root()).parent_path().parent_path();
    ASSERT_EQ(0, RunShell("chmod -R go+rX '" + tableBase + "'", seconds(10)));

    const CliResult result = Run({"zero", "--port", "/dev/ttyUSB0"},
                                 {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    EXPECT_EQ(4, result.status) << result.err;
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, AnUnplugAfterTwoBytesIsAPartialWrite)
{
    m_device.UnplugAfter(2);
    const CliResult result = Run(
        {"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "250", "--json"});
    EXPECT_EQ(1, result.status) << result.err;
    EXPECT_EQ("('partial', '40 F2 00 FA 00', 2, 1)\n",
              ParsedByPython(result.out, "(d['outcome'], d['bytes'], d['sent'], d['exit_code'])"))
        << result.out;
    EXPECT_TRUE(Contains(result.err, "2 of the 5 bytes")) << result.err;
    EXPECT_TRUE(Contains(result.err, "partly programmed")) << result.err;
    EXPECT_EQ(2u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, AnInterruptionDuringTheWaitClosesAtOnceAndSendsNothing)
{
    for (const auto& [signal, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}})
    {
        CliProcess cli(m_table.Root(), m_device.SlavePath(),
                       {"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "1"});
        ASSERT_TRUE(WaitUntilHeld()) << "tarvex-cli never opened the port";
        const auto sent = Clock::now();
        ASSERT_EQ(0, ::kill(cli.Pid(), signal));
        const CliResult result = cli.Finish();
        // Not the rest of the 500 ms wait: the port is closed as soon as the signal comes.
        EXPECT_LT(Ms(Clock::now() - sent), 500.0);
        EXPECT_EQ(status, result.status) << result.err;
        EXPECT_TRUE(Contains(result.err, "nothing was sent")) << result.err;
        EXPECT_EQ("", result.out);
        EXPECT_EQ(0u, m_device.ReceivedCount());
        ExpectPortLeftFree();
    }
}

TEST_F(CliEndToEnd, AnInterruptionDuringTheBytesFinishesTheCommandFirst)
{
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250"});
    ASSERT_TRUE(m_device.WaitForReceived(1, seconds(20)));
    ASSERT_EQ(0, ::kill(cli.Pid(), SIGTERM));
    const CliResult result = cli.Finish();
    EXPECT_EQ(143, result.status) << result.err;
    EXPECT_EQ("sent 40 F2 00 FA 01 to /dev/ttyUSB0\n", result.out);
    EXPECT_TRUE(Contains(result.err, "interrupted by SIGTERM")) << result.err;
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), m_device.ReceivedBytes());
    ExpectPortLeftFree();
}

// The reason in the user's language, chosen by LANGUAGE and LANG, on standard error; in English
// in --json, which scripts read, and the same exit status.
TEST_F(CliEndToEnd, TellsTheReasonInTheUsersLanguageAndKeepsJsonEnglish)
{
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (german == static_cast<locale_t>(0))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated (localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    ::freelocale(german);
    const std::string catalog = std::filesystem::path(TARVEX_CLI).parent_path().string() +
                                "/locale/de/LC_MESSAGES/tarvex-cli.mo";
    if (!std::filesystem::exists(catalog))
        GTEST_SKIP() << catalog << " was not built (msgfmt is missing)";

    const Args zero = {"zero", "--port", "/dev/ttyUSB1", "--json"};
    const CliResult english = Run(zero, {"/usr/bin/env", "LANGUAGE=", "LC_ALL=C"});
    const CliResult result =
        Run(zero, {"/usr/bin/env", "LANGUAGE=de", "LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES="});
    EXPECT_TRUE(Contains(english.err, "ttyUSB1 is not there")) << english.err;
    EXPECT_TRUE(Contains(result.err, "ttyUSB1 ist nicht vorhanden")) << result.err;
    EXPECT_EQ(english.status, result.status);
    EXPECT_EQ(ParsedByPython(english.out, "d['error']"), ParsedByPython(result.out, "d['error']"));
    EXPECT_TRUE(Contains(result.out, "is not there")) << result.out;
}

TEST(CliProgram, LinksNoGuiLibrary)
{
    std::string needed;
    ASSERT_EQ(0, RunShell(std::string("objdump -p ") + TARVEX_CLI + " | grep NEEDED", seconds(30),
                          &needed));
    std::string loaded;
    ASSERT_EQ(0, RunShell(std::string("ldd ") + TARVEX_CLI, seconds(30), &loaded));
    EXPECT_TRUE(Contains(needed, "libwx_baseu")) << needed;
    for (const char* gui : {"gtk", "gdk", "libX", "xcb", "wayland", "wx_gtk", "cairo", "pango",
                            "glib", "gobject"})
    {
        EXPECT_FALSE(Contains(needed, gui)) << gui << " in\n" << needed;
        EXPECT_FALSE(Contains(loaded, gui)) << gui << " in\n" << loaded;
    }
}
} // namespace
