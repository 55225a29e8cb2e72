// The built tarvex-cli as a script runs it: in a process of its own, with no display, finding
// /dev/ttyUSB0 through a fake port table, where a pseudo-terminal plays the sensor.

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX's
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

// Keeps the fraction by converting to double milliseconds, so a gap of 29,600 microseconds
// compares as 29.6 and not as a truncated 29. It takes a duration of any clock, as the pacing
// checks subtract both the test's own time points and those that PtyDevice stamps on its bytes.
template <typename Duration> double Ms(Duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The outcome of one run as Finish() fills it in. A normal exit sets status and leaves signal at
// 0; a death by signal sets signal and leaves status at -1. With both at their defaults the
// program either did not end in time or was never started, as in the tests that fall back on
// CliResult{} when they cannot hold a port.
struct CliResult
{
    int status = -1; // the exit status; -1 when it did not exit by itself in time
    int signal = 0;  // the signal that ended it instead
    std::string out;
    std::string err;
};

// Where the program's standard output and error go: pipes the test reads, or places that take
// nothing.
enum class Stream
{
    Read, // a pipe that the test reads to the end
    // A write to such a pipe fails with EPIPE, whose words "Broken pipe" the tests look for on
    // standard error.
    Gone, // a pipe whose reader has gone before the program starts
    // Opening it works and each write fails with ENOSPC, so the failure shows when the result is
    // written and not when the program starts.
    Full  // /dev/full
};

// How one run differs from the plain case. Left at its defaults, both outputs are read by the test
// and standard input is the test's own. Set at most one of input and terminal: both are stored in
// the same pair of descriptors in CliProcess, and the second would overwrite the first.
struct Launch
{
    Args prefix; // runs the program, such as setpriv ... --
    // Becomes XDG_CONFIG_HOME in the child; empty leaves the variable as the test inherited it.
    std::string configHome;
    Stream out = Stream::Read;
    Stream err = Stream::Read;
    std::vector<int> ignored; // signals ignored from the start, as nohup ignores SIGHUP
    bool input = false;       // standard input from a pipe the test writes (Feed, CloseInput)
    bool terminal = false;    // standard input from a pseudo-terminal the test types at
    Args moreSlaves;          // bound at /dev/ttyUSB1, /dev/ttyUSB2, ... after the first
};

// A pseudo-terminal for standard input, its echo off so that nobody need read it back: the
// master's end in master, the slave's returned.
int OpenTerminalInput(int& master)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test, and
    // O_CLOEXEC keeps the master out of the program that is started, which should see the slave's
    // side alone.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave cannot be opened before grantpt and unlockpt have both succeeded, so they come
    // before its name is asked for.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    // The name lies in storage that a later ptsname call may overwrite, so it is used at once for
    // the open below.
    const char* name = ::ptsname(master);
    const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios settings{};
    if (slave >= 0 && ::tcgetattr(slave, &settings) == 0)
    {
        // With echo on, the line discipline would copy each typed character back to the master,
        // which the test never reads. The rest of the line settings stay as they are: input is
        // still delivered a line at a time, and the Ctrl-D that CloseInput types still means the
        // end of input.
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    // Negative when the slave could not be opened, which the constructor of CliProcess turns into
    // an exception.
    return slave;
}

// One end for the child to write to; the test's end, when it reads, in mine.
int OpenStream(Stream stream, int& mine)
{
    // Set before anything can fail, so that the caller finds -1 wherever the test has nothing to
    // read: for /dev/full, for a pipe without a reader, and after an error. Finish() and the
    // destructor skip such a descriptor.
    mine = -1;
    if (stream == Stream::Full)
        return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // Close-on-exec matters for both ends. The child gets its copies through dup2, which clears
    // the flag on the copy, so after the exec it holds just the standard descriptors. A leaked
    // write end would keep the pipe open and delay the end of file that the test reads up to.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    // The reader is closed before the fork, so no moment exists in which a first write could still
    // succeed.
    if (stream == Stream::Gone)
        ::close(ends[0]);
    else
        mine = ends[0];
    return ends[1];
}

// tarvex-cli started in the fake port table's namespace, its output on pipes of its own.
class CliProcess
{
public:
    // Opens the test's and the child's ends first, then builds the argument list, forks and starts
    // the wrapper script, which is given the table, the slaves and the command to run. Whatever
    // cannot be set up in the test's process is thrown as a runtime_error; a failed exec in the
    // child shows up as exit status 127.
    CliProcess(const std::string& table, const std::string& slave, const Args& args,
               const Launch& launch = {})
    {
        const Args& prefix = launch.prefix;
        const std::string& configHome = launch.configHome;
        int out[2], err[2];
        // For both outputs, index 1 is the child's end and index 0 the test's, the order pipe2
        // gives. For in below it is the other way round: the child reads from index 0 and the test
        // writes to index 1.
        out[1] = OpenStream(launch.out, out[0]);
        err[1] = OpenStream(launch.err, err[0]);
        int in[2] = {-1, -1};
        if (launch.input && ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        // The pseudo-terminal is stored the way a pipe would be, slave in in[0] and master in
        // in[1], so the code that follows need not tell the two apart.
        if (launch.terminal && (in[0] = OpenTerminalInput(in[1])) < 0)
            throw std::runtime_error("no pseudo-terminal");
        m_terminal = launch.terminal;
        if (out[1] < 0 || err[1] < 0)
            throw std::runtime_error("no pipe");
        // The list is script, table, first slave, further slaves, "--", prefix, tarvex-cli, its
        // arguments. The number of slaves varies from one to eight in these tests, so "--" marks
        // where they stop and the command begins. The prefix stands before tarvex-cli because it
        // is itself a command, such as env or setpriv, that runs what follows.
        Args argv = {TARVEX_PRIVATE_DEV_SCRIPT, table, slave};
        argv.insert(argv.end(), launch.moreSlaves.begin(), launch.moreSlaves.end());
        argv.emplace_back("--");
        argv.insert(argv.end(), prefix.begin(), prefix.end());
        argv.emplace_back(TARVEX_CLI);
        argv.insert(argv.end(), args.begin(), args.end());
        // Holds pointers into the strings of argv, so argv must not grow or change between here
        // and the exec.
        std::vector<char*> raw;
        // execv takes char*, which only a non-const string's data() gives.
        // cppcheck-suppress constVariableReference
        for (std::string& a : argv)
            raw.push_back(a.data());
        // execv finds the end of the list by this null pointer.
        raw.push_back(nullptr);

        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("no fork");
        if (pid == 0)
        {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            // Without a pipe or a terminal of its own the child keeps the test's standard input.
            if (in[0] >= 0)
                ::dup2(in[0], STDIN_FILENO);
            // No display at all, as on a headless station.
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (!configHome.empty())
                ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            // An ignored signal stays ignored across exec, while a handler would be reset to the
            // default. Setting SIG_IGN here therefore reaches tarvex-cli as it would from nohup.
            for (const int signal : launch.ignored)
                ::signal(signal, SIG_IGN);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // As with the output ends closed just above, the test keeps no copy of what belongs to the
        // child. A write end left open here would keep ReadToEnd from ever seeing the end of the
        // output; a read end left open would let Feed write into a pipe that no program reads any
        // more.
        if (in[0] >= 0)
            ::close(in[0]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        m_child = std::make_unique<StartedChild>(pid);
    }
    // CloseInput comes first and is enough for a pipe, which it closes and marks with -1. For a
    // terminal it just types Ctrl-D and leaves the master open, so the master is closed
    // separately. The members go after this body, so m_child is destroyed once the program's input
    // has ended and its outputs have lost their reader.
    ~CliProcess()
    {
        CloseInput();
        if (m_terminal && m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
    }

    // The process forked by the constructor, which starts out as the wrapper script. The signal
    // tests send their signals to this number and count on them reaching tarvex-cli.
    pid_t Pid() const { return m_child->Pid(); }

    // Writes to the program's standard input (Launch::input).
    bool Feed(const std::string& text)
    {
        // False when there is no input to write to, when it was closed already, or when the text
        // went out in part. The size is passed explicitly, so a NUL inside the text is written
        // like any other byte, which the test of changed identifiers needs.
        return m_in >= 0 && ::write(m_in, text.data(), text.size()) ==
                                static_cast<ssize_t>(text.size());
    }
    // The end of its input, as Ctrl-D. A terminal's master stays open until the end: closed, it
    // would hang the line up.
    void CloseInput()
    {
        // A terminal line ends its input when Ctrl-D is typed at the start of a line; after
        // unfinished text it would merely hand over that text. The tests therefore feed whole
        // lines, each closed by its line end, before they call this.
        if (m_terminal && m_in >= 0)
        {
            Feed("\x04");
            return;
        }
        if (m_in >= 0)
            ::close(m_in);
        // Makes a second call do nothing, such as the one from the destructor after a test has
        // closed the input itself, and makes a later Feed return false.
        m_in = -1;
    }

    // Waits up to 30 s for the program and reads its outputs afterwards. Nothing empties the pipes
    // while it runs, so what it prints has to fit in the pipes' buffers; a test with far longer
    // output would need to read while waiting. A test that feeds input must close it first if the
    // program is meant to stop at its end.
    CliResult Finish()
    {
        CliResult result;
        const std::optional<int> status = m_child->Wait(seconds(30));
        if (status && WIFEXITED(*status))
            result.status = WEXITSTATUS(*status);
        if (status && WIFSIGNALED(*status))
            result.signal = WTERMSIG(*status);
        // Skipped for an output that went to a place without a reader, which leaves the string
        // empty.
        if (m_out >= 0)
            result.out = ReadToEnd(m_out);
        if (m_err >= 0)
            result.err = ReadToEnd(m_err);
        return result;
    }

private:
    std::unique_ptr<StartedChild> m_child;
    // Decides in CloseInput whether the end of input is a typed Ctrl-D or a closed pipe.
    bool m_terminal = false;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
};

// An empty part is found in any text. The language cases rely on this when they leave the field
// "same" empty to say that there is nothing to compare.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Gives each test a fresh table and one pseudo-terminal that stands in as /dev/ttyUSB0. A test
// that goes through several runs and counts bytes or times from zero makes its own PtyDevice in
// the loop and passes that slave to CliProcess instead, so that nothing of an earlier run is
// counted.
class CliEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        // Asked before anything else is set up: where the fake table cannot be laid over the real
        // one, a skip in SetUp also keeps the test's body from running, so no test goes on to look
        // at the machine's real ports.
        const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
        if (!refusal.empty())
            GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;
        // The program is another process: the fixture holding the port would make it busy.
        m_device.ReleaseSlave();
        // ttyUSB1 is listed, but no node stands behind it: a port gone before it is opened.
        m_table.AddPort("ttyUSB0", "ftdi_sio").AddPort("ttyUSB1", "ftdi_sio");
    }

    // For runs that need nothing from the test while they last. Where the test has to feed input,
    // send a signal or change the table in between, it uses CliProcess itself and calls Finish()
    // at the end.
    CliResult Run(const Args& args, const Launch& launch = {})
    {
        CliProcess cli(m_table.Root(), m_device.SlavePath(), args, launch);
        return cli.Finish();
    }

    // Waits until tarvex-cli holds the port (the link makes it exclusive on opening).
    bool WaitUntilHeld() { return WaitUntilHeld(m_device); }
    // Polls every 2 ms for up to 20 s. The short step matters: the first byte leaves about 500 ms
    // after the port opens, and the callers want to act inside that time. It is static and takes
    // the device, so tests with a device of their own can use it too.
    static bool WaitUntilHeld(const PtyDevice& device)
    {
        const auto deadline = Clock::now() + seconds(20);
        while (Clock::now() < deadline)
        {
            if (device.IsExclusive())
                return true;
            std::this_thread::sleep_for(milliseconds(2));
        }
        return false;
    }

    // Checks two separate things, since one can be given back without the other: the terminal's
    // exclusive flag, and the lock that another program would run into.
    void ExpectPortLeftFree()
    {
        EXPECT_FALSE(m_device.IsExclusive()) << "the port is still exclusive";
        EXPECT_TRUE(PortIsFree(m_device.SlavePath())) << "the port is still locked";
    }

    // Why tarvex-cli cannot run as the user nobody (kAsNobody), outside the port's group; empty
    // when it can.
    std::string NoUnprivilegedRun()
    {
        // Changing to another user with setpriv, and handing a device node to another owner, are
        // both root's to do.
        if (::geteuid() != 0)
            return "needs root to run tarvex-cli as a user outside the port's group";
        std::string probe;
        const std::string cli = TARVEX_CLI;
        // Runs the probe as the same user and group as kAsNobody. test -x has to walk the whole
        // path as that user, so a build tree below a folder closed to others is found here and
        // leads to a skip, and is not mistaken for the refusal at the port that the tests are
        // after.
        if (RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x " + cli,
                     seconds(10), &probe) != 0)
            return "the user nobody cannot run " + cli + " here: " + probe;
        return "";
    }

    // The table (Root() is <base>/class/tty) must be readable to that user too.
    bool TableReadableToAll()
    {
        // Two steps up from <base>/class/tty is <base>. The whole tree is opened and not just
        // class/tty, because the entries there lead on to devices elsewhere under the base. The
        // capital X in the chmod gives the right to enter folders without making plain files
        // executable.
        const std::string tableBase =
            std::filesystem::path(m_table.Root()).parent_path().parent_path();
        return RunShell("chmod -R go+rX '" + tableBase + "'", seconds(10)) == 0;
    }

    // station on /dev/ttyUSB0 with range 4g and threshold 600 (40 F2 02 58 00), and more.
    static Args Station(const Args& more)
    {
        // The threshold goes out high byte first: 600 is 2 * 256 + 88, hence 02 58. The last byte
        // is the range, 00 for 4g and 01 for 12g in the commands these tests expect.
        Args args = {"station", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "600"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    FakePortTable m_table;
    PtyDevice m_device;
};

// --clear-groups drops the groups that the test's root user brings along; with them the child
// might still be let in through the port's group. The closing "--" ends setpriv's own options, so
// those of tarvex-cli are not taken for its.
const Args kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};

// A unit's line from Station(): done, and what follows.
std::string UnitDone(const std::string& unit, const std::string& more = "")
{
    return unit + ": done: sent 40 F2 02 58 00 to /dev/ttyUSB0" + more + "\n";
}

// ttyUSB1 has an entry in the table but no device behind it, and both forms of the list still name
// it: listing does not depend on a port being openable.
TEST_F(CliEndToEnd, ListsThePortsAsTextAndAsJson)
{
    const CliResult text = Run({"list"});
    EXPECT_EQ(0, text.status) << text.err;
    EXPECT_TRUE(Contains(text.out, "/dev/ttyUSB0")) << text.out;
    EXPECT_TRUE(Contains(text.out, "/dev/ttyUSB1")) << text.out;
    EXPECT_EQ("", text.err);

    const CliResult json = Run({"list", "--json"});
    EXPECT_EQ(0, json.status) << json.err;
    // ParsedByPython evaluates the expression with the parsed output as d and returns what Python
    // prints, hence the single quotes and the newline at the end. The names are sorted, so this
    // check does not fix the order of the ports.
    EXPECT_EQ("['/dev/ttyUSB0', '/dev/ttyUSB1']\n",
              ParsedByPython(json.out, "sorted(p['name'] for p in d)"))
        << json.out;
    // list(d[0]) gives the keys in the order they were printed, so this fixes their order as well
    // as their names. A key added or moved needs this line changed.
    EXPECT_EQ("['name', 'description', 'manufacturer', 'vid', 'pid', 'serial', 'port_number', "
              "'driver', 'by_id', 'location']\n",
              ParsedByPython(json.out, "list(d[0])"))
        << json.out;
}

// Two kinds of timing are checked. The earliest moment at which each byte may arrive, counted from
// the start, has to hold on each run, because a busy machine can only make bytes later. The gap
// between two bytes can look too short through no fault of the program, so that check gets up to
// three runs.
TEST_F(CliEndToEnd, ProgramSendsTheWindowsBytesAtTheWindowsPaceWithNoDisplay)
{
    // The reader sees a byte when its thread wakes: a late wake-up shortens the next gap as
    // seen, never the pacing itself. A run with every gap whole shows the pacing; three runs
    // with a short gap each show a fault.
    constexpr int kRuns = 3;
    // Cleared at the start of each run's gap check, so after the loop it holds the gaps of the
    // last run made. Empty means that one run was clean.
    std::string shortGaps;
    for (int run = 0; run < kRuns; ++run)
    {
        PtyDevice device;
        device.ReleaseSlave();
        const auto start = Clock::now();
        // The port is given in capitals, and the result line expected below names it as the table
        // does, in small letters.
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
            // 5 ms are allowed for the reader waking late: a gap of 26 ms passes, one of 24 ms is
            // noted. Only bytes after the first have a gap, so the loop starts at 1.
            const double gap = Ms(received[i].time - received[i - 1].time);
            if (gap < 30.0 - 5.0)
                shortGaps += " before byte " + std::to_string(i) + ": " + std::to_string(gap) + " ms;";
        }
        // One run with whole gaps is proof enough, and the loop ends early; a short gap leads to
        // another run with a new device.
        if (shortGaps.empty())
            break;
    }
    EXPECT_TRUE(shortGaps.empty()) << "short gaps on each of " << kRuns << " runs, the last:"
                                   << shortGaps;
}

// The zero command is two bytes, 40 A7. "sent" counts the bytes that went out while "bytes" shows
// the whole command, two fields that differ when a write stops part-way.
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
    // Three values that need interpreting: a port in mixed case that is matched to /dev/ttyUSB0, a
    // sensitivity of 7 that goes out as range byte 00, and a threshold with a plus sign that is
    // read as 250, or 00 FA.
    const std::string stored = "[5871]\nComport=/dev/TTYUSB0\nSensitivity=7\nThreshold=+250\n";
    std::ofstream(settings, std::ios::binary) << stored;

    Launch launch;
    launch.configHome = home.Path();
    const CliResult result = Run({"program", "--from-settings"}, launch);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("sent 40 F2 00 FA 00 to /dev/ttyUSB0\n", result.out);
    ASSERT_TRUE(m_device.WaitForReceived(5, seconds(5)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x00}), m_device.ReceivedBytes());

    // Read back in binary and compared byte for byte, so that even a rewrite with the same
    // settings in another order or with other line ends would be noticed.
    std::ifstream in(settings, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, after);

    // A station takes its one port from the settings too.
    launch.input = true;
    // The first program has ended by now, so the same pseudo-terminal can be opened again. The
    // station sends the same five bytes to it, which shows that settings and port are read the
    // same way for both commands.
    CliProcess station(m_table.Root(), m_device.SlavePath(),
                       {"station", "--from-settings", "--no-record"}, launch);
    ASSERT_TRUE(station.Feed("S-1\n"));
    station.CloseInput();
    const CliResult units = station.Finish();
    EXPECT_EQ(0, units.status) << units.err;
    EXPECT_EQ("S-1: done: sent 40 F2 00 FA 00 to /dev/ttyUSB0\n"
              "summary: done 1, partial 0, failed 0\n",
              units.out);
}

// Each case must fail before a byte is sent: status 3 for a port that is not there, 2 for wrong
// usage or a wrong value. Standard output has to stay empty, so a script never reads a half
// result.
TEST_F(CliEndToEnd, RefusalsExitWithTheirStatusAndSendNothing)
{
    // "said" is a part of standard error that has to appear, not the whole of it.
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
        // Either port or threshold could be the one meant: neither is taken.
        // program, zero and station take several, each port named once.
        {{"station", "--port", "/dev/ttyUSB0", "--port", "/DEV/TTYUSB0", "--range", "4g",
          "--threshold", "1"},
         2, R"("/dev/ttyUSB0" and "/DEV/TTYUSB0" are the same port, /dev/ttyUSB0)"},
        {{"program", "--port", "/dev/ttyUSB0", "--threshold", "250", "--range", "4g",
          "--threshold", "7"},
         2, "tarvex-cli: option --threshold given more than once\nUsage:"},
    };
    // The failure message names a case by its third argument, so a case added to the list needs at
    // least three.
    for (const Case& c : cases)
    {
        const CliResult result = Run(c.args);
        EXPECT_EQ(c.status, result.status) << c.args[2] << ": " << result.err;
        EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
        EXPECT_EQ("", result.out);
    }
    // Checked once after all the cases: the device is shared by them, and a byte sent by one would
    // still be counted here.
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, APortHeldByAnotherProgramIsBusy)
{
    // A descriptor of its own with a lock on it, held by the test's process, is what tarvex-cli
    // meets as another program's hold.
    const int holder = ::open(m_device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool held = holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0;
    // The run is made only with the port really held, and the holder is closed before the ASSERT,
    // so that leaving the test early does not leave the port open.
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
    const std::string refusal = NoUnprivilegedRun();
    if (!refusal.empty())
        GTEST_SKIP() << refusal;
    // The table has to be readable for that user; otherwise the port would not be found at all and
    // the status would be 3 and not the 4 for a refused opening.
    ASSERT_TRUE(TableReadableToAll());

    Launch launch;
    launch.prefix = kAsNobody;
    const CliResult result = Run({"zero", "--port", "/dev/ttyUSB0"}, launch);
    EXPECT_EQ(4, result.status) << result.err;
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, AnUnplugAfterTwoBytesIsAPartialWrite)
{
    // Two of the five bytes get through: "sent" is 2 while "bytes" still shows the full command.
    // The outcome is then partial with status 1, apart from a failure before the first byte, since
    // the sensor may now hold half a setting.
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

// The status is 128 plus the signal's number, the shell's convention: SIGHUP is 1 and gives 129,
// SIGTERM is 15 and gives 143. The program exits with that number by itself and is not killed, so
// it is found in CliResult::status and CliResult::signal stays 0.
struct Interruption
{
    int signal;
    int status;
    std::string name;
};
const Interruption kInterruptions[] = {{SIGHUP, 129, "SIGHUP"},
                                       {SIGINT, 130, "SIGINT"},
                                       {SIGQUIT, 131, "SIGQUIT"},
                                       {SIGTERM, 143, "SIGTERM"}};

// The signal is sent once the port is held. Mostly it comes during the wait, and nothing is
// sent; on a machine that stalls the test, the first byte may be out by then, and the command
// is sent whole. Part of a command never.
TEST_F(CliEndToEnd, AnInterruptionOnceThePortIsHeldSendsAllOrNothing)
{
    const std::vector<unsigned char> command = {0x40, 0xF2, 0x00, 0x01, 0x00};
    for (const Interruption& i : kInterruptions)
    {
        PtyDevice device;
        device.ReleaseSlave();
        CliProcess cli(m_table.Root(), device.SlavePath(),
                       {"program", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "1"});
        const auto deadline = Clock::now() + seconds(20);
        while (!device.IsExclusive() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(2));
        // Checked before the signal goes out. A signal sent earlier could arrive while the wrapper
        // script is still starting, and would then say nothing about tarvex-cli.
        ASSERT_TRUE(device.IsExclusive()) << "tarvex-cli never opened the port";
        ASSERT_EQ(0, ::kill(cli.Pid(), i.signal));
        const CliResult result = cli.Finish();
        EXPECT_EQ(i.status, result.status) << i.name << ": " << result.err;
        // The test accepts both timings and checks each for itself. With no byte received, the
        // message must say so and no result may be printed; with any byte received, all five must
        // follow.
        if (device.ReceivedCount() == 0)
        {
            EXPECT_TRUE(Contains(result.err, "interrupted by " + i.name +
                                                 " before the first byte; nothing was sent"))
                << result.err;
            EXPECT_EQ("", result.out);
        }
        else
        {
            ASSERT_TRUE(device.WaitForReceived(command.size(), seconds(5))) << i.name;
            EXPECT_EQ(command, device.ReceivedBytes()) << i.name;
            EXPECT_TRUE(Contains(result.err, "interrupted by " + i.name)) << result.err;
        }
        EXPECT_FALSE(device.IsExclusive()) << i.name << ": the port is still exclusive";
        EXPECT_TRUE(PortIsFree(device.SlavePath())) << i.name << ": the port is still locked";
    }
}

// The signal goes out after the first byte. Four bytes at 30 ms each are still to come, which
// leaves about 120 ms for it to arrive mid-command. The result line is then the same as without a
// signal, and the interruption shows in the status and on standard error.
TEST_F(CliEndToEnd, AnInterruptionDuringTheBytesFinishesTheCommandFirst)
{
    for (const Interruption& i : kInterruptions)
    {
        PtyDevice device;
        device.ReleaseSlave();
        CliProcess cli(
            m_table.Root(), device.SlavePath(),
            {"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250"});
        ASSERT_TRUE(device.WaitForReceived(1, seconds(20))) << i.name;
        ASSERT_EQ(0, ::kill(cli.Pid(), i.signal));
        const CliResult result = cli.Finish();
        EXPECT_EQ(i.status, result.status) << i.name << ": " << result.err;
        EXPECT_EQ("sent 40 F2 00 FA 01 to /dev/ttyUSB0\n", result.out) << i.name;
        EXPECT_TRUE(Contains(result.err,
                             "interrupted by " + i.name + "; the command was sent in full first"))
            << result.err;
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}),
                  device.ReceivedBytes())
            << i.name;
        EXPECT_FALSE(device.IsExclusive()) << i.name << ": the port is still exclusive";
    }
}

// As under nohup: a signal ignored from the start neither stops nor ends the run.
TEST_F(CliEndToEnd, ASignalIgnoredFromTheStartIsIgnoredThroughout)
{
    for (const Interruption& i : kInterruptions)
    {
        PtyDevice device;
        device.ReleaseSlave();
        Launch launch;
        // Set for one signal at a time, so each of the four is shown to be left alone when it was
        // ignored at the start. The run then has the ordinary status 0 and nothing on standard
        // error.
        launch.ignored = {i.signal};
        CliProcess cli(m_table.Root(), device.SlavePath(), {"zero", "--port", "/dev/ttyUSB0"},
                       launch);
        const auto deadline = Clock::now() + seconds(20);
        while (!device.IsExclusive() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(2));
        ASSERT_TRUE(device.IsExclusive()) << "tarvex-cli never opened the port";
        ASSERT_EQ(0, ::kill(cli.Pid(), i.signal));
        const CliResult result = cli.Finish();
        EXPECT_EQ(0, result.status) << i.name << ": " << result.err;
        EXPECT_EQ("sent 40 A7 to /dev/ttyUSB0\n", result.out) << i.name;
        EXPECT_EQ("", result.err);
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xA7}), device.ReceivedBytes()) << i.name;
    }
}

// A hang-up takes the terminal: standard output and error fail from then on, and neither that
// nor the failed output changes what the run does or its status.
TEST_F(CliEndToEnd, AHangUpWithTheOutputGoneStillFinishesTheCommand)
{
    Launch launch;
    launch.out = Stream::Gone;
    launch.err = Stream::Gone;
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250"},
                   launch);
    // Waiting for the first byte puts the hang-up in the middle of the command, where stopping at
    // once would leave the sensor partly programmed.
    ASSERT_TRUE(m_device.WaitForReceived(1, seconds(20)));
    ASSERT_EQ(0, ::kill(cli.Pid(), SIGHUP));
    const CliResult result = cli.Finish();
    // 129 and not 7: the interruption's status comes before the one for a result that could not be
    // written. Nothing can be read from either output here, so the failure message falls back on
    // the signal.
    EXPECT_EQ(129, result.status) << "ended by signal " << result.signal;
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), m_device.ReceivedBytes());
    ExpectPortLeftFree();
}

TEST_F(CliEndToEnd, AResultThatCannotBeWrittenIsExitSeven)
{
    // For status 7 "said" is all of standard error, empty where no command was sent. For another
    // status it is a part that has to be in it.
    struct Case
    {
        Args args;
        Stream out;
        int status;
        std::string said; // all of standard error
        std::size_t received;
    };
    // Where a command was sent, the message has to say so, because the lost result was the only
    // other sign of it: without that, a caller might take status 7 for a sensor that was never
    // programmed. For the list and the help nothing was sent, and the status alone tells.
    const std::vector<Case> cases = {
        {{"list", "--json"}, Stream::Full, 7, "", 0},
        {{"list"}, Stream::Gone, 7, "", 0},
        {{"--help"}, Stream::Full, 7, "", 0},
        {{"--help"}, Stream::Gone, 7, "", 0},
        {{"zero", "--port", "/dev/ttyUSB0"},
         Stream::Gone,
         7,
         "tarvex-cli: cannot write the result to standard output (Broken pipe); the zero command "
         "WAS sent: 40 A7 went to /dev/ttyUSB0\n",
         2},
        {{"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250", "--json"},
         Stream::Full,
         7,
         "tarvex-cli: cannot write the result to standard output (No space left on device); the "
         "sensor WAS programmed: 40 F2 00 FA 01 went to /dev/ttyUSB0\n",
         5},
        // The port's own failure says more, and comes first.
        {{"program", "--port", "/dev/ttyUSB1", "--range", "12g", "--threshold", "250", "--json"},
         Stream::Full,
         3,
         "the sensor was not programmed\n",
         0},
    };
    // A new device for each case, so "received" counts the bytes of that case alone.
    for (const Case& c : cases)
    {
        PtyDevice device;
        device.ReleaseSlave();
        Launch launch;
        launch.out = c.out;
        CliProcess cli(m_table.Root(), device.SlavePath(), c.args, launch);
        const CliResult result = cli.Finish();
        EXPECT_EQ(c.status, result.status) << c.args[0] << ", ended by signal " << result.signal;
        if (c.status == 7)
            EXPECT_EQ(c.said, result.err) << c.args[0];
        else
            EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
        // Skipped when no byte is expected. Otherwise the reader gets a moment to catch up with
        // the last bytes before they are counted, as the program may end before the reader has
        // woken.
        if (c.received > 0)
            device.WaitForReceived(c.received, seconds(5));
        EXPECT_EQ(c.received, device.ReceivedCount()) << c.args[0];
    }
}


namespace
{
// One entry for each line. The last argument of parse turns exceptions off, so a line that is no
// JSON becomes a discarded value which still counts in the size, and the test fails on its count
// or its fields instead of ending with an exception. A file that does not exist gives an empty
// list.
std::vector<nlohmann::json> RecordLines(const std::string& path)
{
    std::vector<nlohmann::json> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        records.push_back(nlohmann::json::parse(line, nullptr, false));
    return records;
}
} // namespace

// Four runs on one file, of which two leave a record: the command that was done, and the one whose
// port was gone. The other two are refused for their arguments. Both ways of writing the option
// are used, with a space and with "=".
TEST_F(CliEndToEnd, ProgramAndZeroAppendTheirRecordWhereAskedAndNowhereWithNoRecord)
{
    const TempDir dir("tarvex-cli-records");
    const std::string file = dir.Path() + "/station-3.jsonl";
    EXPECT_EQ(0, Run({"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250",
                      "--record", file}).status);
    EXPECT_EQ(3, Run({"zero", "--port", "/dev/ttyUSB1", "--record=" + file}).status);
    EXPECT_EQ(2, Run({"zero", "--port", "/dev/ttyUSB0", "--no-record", "--record", file}).status)
        << "--record with --no-record is a usage error";
    EXPECT_EQ(2, Run({"program", "--port", "/dev/ttyUSB0", "--threshold", "abc", "--range", "4g",
                      "--record", file}).status);

    const std::vector<nlohmann::json> records = RecordLines(file);
    ASSERT_EQ(2u, records.size()) << "a refusal before any port is touched is not recorded";
    EXPECT_EQ("tarvex-cli", records[0]["program"]);
    EXPECT_EQ("/dev/ttyUSB0", records[0]["port"]);
    EXPECT_EQ("40 F2 00 FA 01", records[0]["bytes"]);
    EXPECT_EQ("done", records[0]["outcome"]);
    EXPECT_EQ(250, records[0]["threshold"]);
    EXPECT_EQ("zero", records[1]["operation"]);
    EXPECT_EQ("failed", records[1]["outcome"]);
    EXPECT_EQ(0, records[1]["sent"]);
    EXPECT_TRUE(records[1]["error"].is_string());
    // One port and no station: no socket, no batch, the first try.
    for (const nlohmann::json& record : records)
    {
        EXPECT_TRUE(record["socket"].is_null()) << record;
        EXPECT_TRUE(record["batch"].is_null()) << record;
        EXPECT_EQ(1, record["attempt"]) << record;
    }
}

// A record file torn by a crash: the next runs' records each start a line of their own, and
// `records` counts them and keeps naming the torn line.
TEST_F(CliEndToEnd, RecordsAfterATornLineAreEachOnALineOfTheirOwn)
{
    const TempDir dir("tarvex-cli-records");
    const std::string good = dir.Path() + "/good.jsonl";
    // Ends with --record, so each use appends the name of its own file.
    const Args program = {"program", "--port",      "/dev/ttyUSB0", "--range",
                          "4g",      "--threshold", "120",          "--record"};
    for (int run = 0; run < 2; ++run)
    {
        Args args = program;
        args.push_back(good);
        ASSERT_EQ(0, Run(args).status);
    }
    std::ifstream in(good, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t firstEnd = whole.find('\n');
    // The first cut is at byte 150 and must fall inside the first record, so the record has to be
    // longer than that. If records ever become shorter, the cut and the byte number in the message
    // below need to change with it.
    ASSERT_GT(firstEnd, 150u);

    struct Case
    {
        std::size_t cut;
        std::size_t records; // what records prints afterwards
        bool named;          // line 1 named as no record
    };
    for (const Case& c : {Case{150, 2, true}, Case{firstEnd, 3, false}})
    {
        const std::string file = dir.Path() + "/records-" + std::to_string(c.cut) + ".jsonl";
        std::ofstream(file, std::ios::binary) << whole.substr(0, c.cut);
        Args args = program;
        args.push_back(file);
        // Two runs, because the first has to deal with the missing line end while the second finds
        // a file that ends properly and must not add an empty line.
        for (int run = 0; run < 2; ++run)
        {
            const CliResult result = Run(args);
            EXPECT_EQ(0, result.status) << c.cut << ": " << result.err;
            EXPECT_EQ("", result.err) << c.cut;
        }
        const CliResult read = Run({"records", file});
        // A line that is no record makes the status 1, though the good records are still printed.
        EXPECT_EQ(c.named ? 1 : 0, read.status) << c.cut << ": " << read.err;
        EXPECT_EQ(c.records,
                  static_cast<std::size_t>(std::count(read.out.begin(), read.out.end(), '\n')))
            << c.cut << ":\n"
            << read.out;
        // 150 bytes are left of the line, and the parser reports the place just past them, where
        // the rest should have followed: byte 151.
        EXPECT_EQ(c.named
                      ? "tarvex-cli: " + file + ":1: not a valid record: not JSON (at byte 151)\n"
                      : "",
                  read.err)
            << c.cut;
        std::ifstream after(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(after)),
                               std::istreambuf_iterator<char>());
        // rfind with position 0 tests whether the text starts with this. The old bytes must come
        // first unchanged, then one newline, then the opening brace of the next record.
        EXPECT_EQ(0u, text.rfind(whole.substr(0, c.cut) + "\n{", 0)) << "the torn line stays";
    }
}

TEST_F(CliEndToEnd, ARecordAskedForThatCannotBeWrittenIsExitEightAfterTheCommand)
{
    const TempDir dir("tarvex-cli-records");
    // A plain file where the path needs a folder makes the opening fail for root too, whom missing
    // permissions would not stop.
    std::ofstream(dir.Path() + "/file") << "a file, not a folder";
    const CliResult result = Run({"zero", "--port", "/dev/ttyUSB0", "--record",
                                  dir.Path() + "/file/records.jsonl"});
    EXPECT_EQ(8, result.status);
    EXPECT_TRUE(m_device.WaitForReceived(2)) << "the record never stops the operation";
    EXPECT_TRUE(Contains(result.err, "the operation was not recorded")) << result.err;
    // A device failure says more.
    EXPECT_EQ(3, Run({"zero", "--port", "/dev/ttyUSB1", "--record",
                      dir.Path() + "/file/records.jsonl"}).status);
}

TEST_F(CliEndToEnd, WaitGoesOnWhenThePortComesBackAndGivesUpWithHowLongItWaited)
{
    // Taking the entry out of the table plays an unplugged adapter. The pseudo-terminal itself
    // stays, so any byte sent in spite of it would be counted.
    m_table.Remove("ttyUSB0");
    const CliResult gaveUp = Run({"zero", "--port", "/dev/ttyUSB0", "--wait", "0.6", "--no-record"});
    EXPECT_EQ(3, gaveUp.status);
    EXPECT_TRUE(Contains(gaveUp.err, "(waited 0.")) << gaveUp.err;
    EXPECT_EQ(0u, m_device.ReceivedCount());

    Launch launch;
    // --wait without a number has no limit of its own, so this run lasts until the port is back.
    // The 700 ms that follow are longer than the 500 ms between opening and the first byte, so a
    // program that did not wait would have sent something by the time the count is checked.
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"zero", "--port", "/dev/ttyUSB0", "--wait", "--no-record"}, launch);
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(0u, m_device.ReceivedCount());
    m_table.AddPort("ttyUSB0", "ftdi_sio");
    const CliResult waited = cli.Finish();
    EXPECT_EQ(0, waited.status) << waited.err;
    EXPECT_TRUE(m_device.WaitForReceived(2));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xA7}), m_device.ReceivedBytes());
}

TEST_F(CliEndToEnd, AStationProgramsAUnitALineRecordsThemAndSumsUp)
{
    const TempDir dir("tarvex-cli-station");
    const std::string file = dir.Path() + "/line-2.jsonl";
    Launch launch;
    launch.input = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"station", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "600",
                    "--station", "line-2", "--record", file},
                   launch);
    // A scanner's line with a carriage return and an escape sequence, an empty line, a label
    // too long to take, and one more unit.
    ASSERT_TRUE(cli.Feed("  SN-0001\x1b[0m\r\n\n" + std::string(65, 'X') + "\nSN-0002\n"));
    // Three units of five bytes each. Waiting for them before the input is closed keeps the end of
    // the input apart from the work on the units.
    ASSERT_TRUE(m_device.WaitForReceived(15, seconds(20)));
    cli.CloseInput();
    const CliResult result = cli.Finish();

    // The line that was too long does not count as a failed unit: it is told on standard error,
    // and status and summary stay those of three good units.
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("SN-0001: done: sent 40 F2 02 58 00 to /dev/ttyUSB0; the identifier was read as "
              "\"  SN-0001\\x1B[0m\" and changed to \"SN-0001\"\n"
              "(no identifier): done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n"
              "SN-0002: done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n"
              "summary: done 3, partial 0, failed 0\n",
              result.out);
    EXPECT_TRUE(Contains(result.err, "at most 64 characters")) << result.err;
    const std::vector<nlohmann::json> records = RecordLines(file);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("SN-0001", records[0]["unit"]);
    EXPECT_TRUE(records[1]["unit"].is_null());
    EXPECT_EQ("SN-0002", records[2]["unit"]);
    for (const nlohmann::json& record : records)
        EXPECT_EQ("line-2", record["station"]);
    // One port is one socket, unnamed: each unit a batch of its own, the line too long none.
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_TRUE(records[i]["socket"].is_null()) << i;
        EXPECT_EQ(i + 1, records[i]["batch"]) << i;
        EXPECT_EQ(1, records[i]["attempt"]) << i;
    }
    EXPECT_EQ(15u, m_device.ReceivedCount());
}

TEST_F(CliEndToEnd, AStationWaitsForItsFixtureUnpluggedBetweenTwoUnits)
{
    Launch launch;
    launch.input = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"station", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "1",
                    "--no-record"},
                   launch);
    ASSERT_TRUE(cli.Feed("U1\n"));
    ASSERT_TRUE(m_device.WaitForReceived(5, seconds(20)));
    // Unplugged after U1's fifth byte and before U2 is scanned, so U2 is the unit that meets the
    // missing port.
    m_table.Remove("ttyUSB0");
    ASSERT_TRUE(cli.Feed("U2\n"));
    // Longer than the 500 ms from opening the port to the first byte, so a unit sent without
    // waiting would show in the count.
    std::this_thread::sleep_for(milliseconds(800));
    EXPECT_EQ(5u, m_device.ReceivedCount()) << "a unit was sent with its fixture unplugged";
    m_table.AddPort("ttyUSB0", "ftdi_sio");
    ASSERT_TRUE(m_device.WaitForReceived(10, seconds(20)));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(Contains(result.err, "waiting for the port")) << result.err;
    EXPECT_TRUE(Contains(result.out, "U2: done")) << result.out;
    EXPECT_TRUE(Contains(result.out, "summary: done 2, partial 0, failed 0")) << result.out;
}

TEST_F(CliEndToEnd, ASignalBetweenUnitsEndsTheStationWithItsSummary)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    {
        Launch launch;
        launch.input = true;
        CliProcess cli(m_table.Root(), m_device.SlavePath(),
                       {"station", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "2",
                        "--no-record"},
                       launch);
        // The device is shared by the four rounds, so each counts from what earlier ones left: the
        // second round starts at 5 and waits for 10.
        const std::size_t before = m_device.ReceivedCount();
        ASSERT_TRUE(cli.Feed("A\n"));
        ASSERT_TRUE(m_device.WaitForReceived(before + 5, seconds(20)));
        // Between units: waiting for the next line, which never comes.
        std::this_thread::sleep_for(milliseconds(300));
        ::kill(cli.Pid(), signal);
        const CliResult result = cli.Finish();
        // The interruption decides the status even though the one unit was done; the summary is
        // still printed, so the work so far is not lost.
        EXPECT_EQ(128 + signal, result.status) << "signal " << signal << ": " << result.err;
        EXPECT_TRUE(Contains(result.out, "summary: done 1, partial 0, failed 0"))
            << "signal " << signal << ": " << result.out;
    }
}

TEST_F(CliEndToEnd, ASignalDuringAUnitFinishesAndRecordsItFirst)
{
    const TempDir dir("tarvex-cli-station");
    const std::string file = dir.Path() + "/records.jsonl";
    Launch launch;
    launch.input = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"station", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "3",
                    "--record", file},
                   launch);
    ASSERT_TRUE(cli.Feed("B\n"));
    // One byte out of five has arrived, so the signal meets the unit while four are still to be
    // sent.
    ASSERT_TRUE(m_device.WaitForReceived(1, seconds(20)));
    ::kill(cli.Pid(), SIGTERM);
    const CliResult result = cli.Finish();
    EXPECT_EQ(143, result.status) << result.err;
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0x03, 0x00}), m_device.ReceivedBytes());
    EXPECT_TRUE(Contains(result.out, "B: done")) << result.out;
    EXPECT_TRUE(Contains(result.out, "summary: done 1, partial 0, failed 0")) << result.out;
    const std::vector<nlohmann::json> records = RecordLines(file);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("done", records[0]["outcome"]);
    EXPECT_EQ("B", records[0]["unit"]);
}

// CR alone, as many scanners send it, CR LF and LF each end one line, even with the CR at the
// end of one write and its LF at the start of the next.
TEST_F(CliEndToEnd, AStationTakesCrLfAndCrLfAsOneLineEndEach)
{
    Launch launch;
    launch.input = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(), Station({"--no-record"}), launch);
    // The first write ends in a bare CR. The wait for ten bytes shows that U2 is taken on the CR
    // alone, without the program holding out for a possible LF.
    ASSERT_TRUE(cli.Feed("U1\rU2\r"));
    ASSERT_TRUE(m_device.WaitForReceived(10, seconds(20)));
    // Starts with the LF that belongs to the CR before. Taken as a line end of its own it would be
    // an empty line, which programs a unit without an identifier, and the count would reach 25
    // instead of 20.
    ASSERT_TRUE(cli.Feed("\nU3\r\nU4\n"));
    ASSERT_TRUE(m_device.WaitForReceived(20, seconds(20)));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(UnitDone("U1") + UnitDone("U2") + UnitDone("U3") + UnitDone("U4") +
                  "summary: done 4, partial 0, failed 0\n",
              result.out);
    EXPECT_EQ(20u, m_device.ReceivedCount());
}

// On a terminal a scan while a unit is programmed may be meant for the sensor still in the
// fixture: it is dropped with a word, and the next scan is taken.
TEST_F(CliEndToEnd, AStationOnATerminalDropsWhatIsScannedDuringAUnit)
{
    Launch launch;
    launch.terminal = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(), Station({"--no-record"}), launch);
    ASSERT_TRUE(cli.Feed("U1\n"));
    // The port is held from the opening to the last byte, and the first byte comes 500 ms after
    // the opening, which leaves time to type U2 while U1 is in progress.
    ASSERT_TRUE(WaitUntilHeld());
    ASSERT_TRUE(cli.Feed("U2\n")); // in the settle time, before U1's first byte
    ASSERT_TRUE(m_device.WaitForReceived(5, seconds(20)));
    std::this_thread::sleep_for(milliseconds(400)); // U1 finished, its line written
    ASSERT_TRUE(cli.Feed("U3\n"));
    ASSERT_TRUE(m_device.WaitForReceived(10, seconds(20)));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(UnitDone("U1") + UnitDone("U3") + "summary: done 2, partial 0, failed 0\n",
              result.out);
    EXPECT_TRUE(Contains(result.err, "discarded \"U2\", typed while the unit was being "
                                     "programmed: scan it again once the next sensor is in"))
        << result.err;
    // Leaves time for bytes that should not be there to arrive before the count is taken: ten for
    // U1 and U3, none for U2.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(10u, m_device.ReceivedCount());
}

// What cleaning takes out of an identifier is said on the unit's line; the record has the clean
// identifier.
TEST_F(CliEndToEnd, AStationSaysWhenItChangedAnIdentifier)
{
    const TempDir dir("tarvex-cli-station");
    const std::string file = dir.Path() + "/records.jsonl";
    Launch launch;
    launch.input = true;
    CliProcess cli(m_table.Root(), m_device.SlavePath(), Station({"--record", file}), launch);
    // The NUL is joined on as a single character because a literal would be cut short at it, and
    // writing it as an escape directly before the 3 would make a different octal escape. The lines
    // hold a byte order mark, a tab inside, a NUL inside, and blanks around; the blanks alone are
    // removed without a word on the unit's line.
    ASSERT_TRUE(cli.Feed(std::string("\xEF\xBB\xBFSN-1\nSN\t2\nSN") + '\0' + "3\n SN-4 \t\n"));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ(
        UnitDone("SN-1", "; the identifier was read as \"\\uFEFFSN-1\" and changed to \"SN-1\"") +
            UnitDone("SN2", "; the identifier was read as \"SN\\x092\" and changed to \"SN2\"") +
            UnitDone("SN3", "; the identifier was read as \"SN\\x003\" and changed to \"SN3\"") +
            UnitDone("SN-4") + "summary: done 4, partial 0, failed 0\n",
        result.out);
    const std::vector<nlohmann::json> records = RecordLines(file);
    ASSERT_EQ(4u, records.size());
    EXPECT_EQ("SN-1", records[0]["unit"]);
    EXPECT_EQ("SN2", records[1]["unit"]);
}

// Nothing reached the sensor and the interruption ends the station: its status, not 1.
TEST_F(CliEndToEnd, AnInterruptionInAUnitsSettleTimeEndsTheStationWithItsStatus)
{
    for (const Interruption& i : kInterruptions)
    {
        PtyDevice device;
        device.ReleaseSlave();
        Launch launch;
        launch.input = true;
        CliProcess cli(m_table.Root(), device.SlavePath(), Station({"--no-record"}), launch);
        ASSERT_TRUE(cli.Feed("A\n"));
        ASSERT_TRUE(WaitUntilHeld(device)) << "tarvex-cli never opened the port";
        ASSERT_EQ(0, ::kill(cli.Pid(), i.signal));
        const CliResult result = cli.Finish();
        // On a slow machine the signal may miss the settle time. That case belongs to the tests
        // that interrupt during the bytes, so the round is left out and not failed.
        if (device.ReceivedCount() > 0)
            continue; // a stalled machine: the signal came after the first byte
        EXPECT_EQ(i.status, result.status) << i.name << ": " << result.err;
        EXPECT_TRUE(Contains(result.out, "A: failed: interrupted by " + i.name +
                                             " before the first byte; nothing was sent"))
            << result.out;
        EXPECT_TRUE(Contains(result.out, "summary: done 0, partial 0, failed 1")) << result.out;
    }
}

// Nobody reads the lines: the station stops after the unit in progress, says what reached it,
// and exits 7.
TEST_F(CliEndToEnd, AStationWhoseOutputIsGoneStopsAfterTheUnitInProgress)
{
    struct Case
    {
        Stream out;
        std::string said;
    };
    const Case cases[] = {
        {Stream::Gone, "Broken pipe"},
        {Stream::Full, "No space left on device"},
    };
    for (const Case& c : cases)
    {
        PtyDevice device;
        device.ReleaseSlave();
        Launch launch;
        launch.input = true;
        launch.out = c.out;
        CliProcess cli(m_table.Root(), device.SlavePath(), Station({"--no-record"}), launch);
        // All three units are in the pipe and the input is closed before the first is done, so the
        // program could go on if it wanted to. The five bytes counted below show that it stopped
        // after U1.
        ASSERT_TRUE(cli.Feed("U1\nU2\nU3\n"));
        cli.CloseInput();
        const CliResult result = cli.Finish();
        EXPECT_EQ(7, result.status) << c.said << ", ended by signal " << result.signal;
        EXPECT_EQ("tarvex-cli: cannot write the result to standard output (" + c.said +
                      "); the sensor WAS programmed: 40 F2 02 58 00 went to /dev/ttyUSB0\n",
                  result.err);
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_EQ(5u, device.ReceivedCount()) << c.said;
    }
}

// --wait SECONDS ends near its limit, and tells the reason once while it stays the same.
TEST_F(CliEndToEnd, WaitForAHeldPortKeepsItsLimitAndSaysItsReasonOnce)
{
    // Held with a lock, refused at the open; held without one, found after the settle time.
    for (const bool locked : {true, false})
    {
        // The test holds the port for the whole run, so the wait can only end at its limit. With
        // the lock the opening is refused straight away; without it the holder is found later, and
        // the two ways must give the same status and the same kind of message.
        const int holder = ::open(m_device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const bool held = holder >= 0 && (!locked || ::flock(holder, LOCK_EX | LOCK_NB) == 0);
        const auto start = Clock::now();
        const CliResult result = held ? Run({"zero", "--port", "/dev/ttyUSB0", "--wait", "2",
                                             "--no-record"})
                                      : CliResult{};
        const auto took = Clock::now() - start;
        if (holder >= 0)
            ::close(holder);
        ASSERT_TRUE(held) << "cannot hold the port as another program would";
        EXPECT_EQ(5, result.status) << result.err;
        // The wait must use its whole 2 s and end at most 600 ms after them, time enough for
        // starting the program and for one attempt that was under way.
        EXPECT_GE(Ms(took), 2000.0) << locked;
        EXPECT_LT(Ms(took), 2000.0 + 600.0) << "a limit of 2 s, locked " << locked;
        // Each line once: the system's reason, ours, that it waits, and the end with how long.
        std::vector<std::string> lines;
        std::istringstream err(result.err);
        for (std::string line; std::getline(err, line);)
            lines.push_back(line);
        // Sorting brings equal lines next to each other, so adjacent_find sees a repeated reason
        // wherever it was printed. The order of the lines is lost, which is why the text checks
        // below use result.err.
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines.end(), std::adjacent_find(lines.begin(), lines.end())) << result.err;
        EXPECT_TRUE(Contains(result.err, "waiting for the port")) << result.err;
        EXPECT_TRUE(Contains(result.err, "(waited 2.")) << result.err;
        EXPECT_EQ(0u, m_device.ReceivedCount());
    }
}

// --json and the record say the same of a command that went out whole before the signal.
TEST_F(CliEndToEnd, AnInterruptionPastTheFirstByteIsNoErrorInJsonNorRecord)
{
    const TempDir dir("tarvex-cli-records");
    const std::string file = dir.Path() + "/records.jsonl";
    CliProcess cli(m_table.Root(), m_device.SlavePath(),
                   {"program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold", "250",
                    "--json", "--record", file});
    ASSERT_TRUE(m_device.WaitForReceived(1, seconds(20)));
    ASSERT_EQ(0, ::kill(cli.Pid(), SIGINT));
    const CliResult result = cli.Finish();
    // The status tells of the interruption, while outcome, sent and error describe the command,
    // which was done. A reader of the JSON has to look at both.
    EXPECT_EQ(130, result.status) << result.err;
    EXPECT_EQ("('done', 5, None, 130)\n",
              ParsedByPython(result.out, "(d['outcome'], d['sent'], d['error'], d['exit_code'])"))
        << result.out;
    EXPECT_TRUE(Contains(result.err, "interrupted by SIGINT; the command was sent in full first"))
        << result.err;
    const std::vector<nlohmann::json> records = RecordLines(file);
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0]["error"].is_null()) << records[0].dump();
}

// A new node is root's with mode 0600 until udev gives it its group: a refusal in the first
// seconds after the port appears is waited out, one that lasts is final.
TEST_F(CliEndToEnd, WaitingTakesAPortWhoseNodeIsStillBeingSetUp)
{
    const std::string refusal = NoUnprivilegedRun();
    if (!refusal.empty())
        GTEST_SKIP() << refusal;
    ASSERT_TRUE(TableReadableToAll());

    // The first two cases get the right group while the program waits and must then succeed. The
    // last never gets it and must end with 4, the status of a refused opening.
    struct Case
    {
        const char* what;
        Args args;
        std::string units;
        bool settles; // the node gets the user's group
        int status;
    };
    const Case cases[] = {
        {"--wait", {"zero", "--port", "/dev/ttyUSB0", "--wait", "--no-record"}, "", true, 0},
        {"a station",
         {"station", "--port", "/dev/ttyUSB0", "--range", "4g", "--threshold", "1", "--no-record"},
         "U1\n",
         true,
         0},
        {"a refusal that lasts",
         {"zero", "--port", "/dev/ttyUSB0", "--wait", "--no-record"},
         "",
         false,
         4},
    };
    for (const Case& c : cases)
    {
        PtyDevice device;
        device.ReleaseSlave();
        const std::string node = device.SlavePath();
        // Set before the program starts, so its first attempt meets a node that belongs to root
        // alone.
        ASSERT_EQ(0, ::chown(node.c_str(), 0, 0));
        ASSERT_EQ(0, ::chmod(node.c_str(), 0600));
        Launch launch;
        launch.prefix = kAsNobody;
        launch.input = !c.units.empty();
        CliProcess process(m_table.Root(), node, c.args, launch);
        if (launch.input)
        {
            ASSERT_TRUE(process.Feed(c.units));
            process.CloseInput();
        }
        // Time for at least one attempt to be refused before the node changes; nothing may have
        // been sent by then.
        std::this_thread::sleep_for(milliseconds(400));
        EXPECT_EQ(0u, device.ReceivedCount()) << c.what;
        if (c.settles)
        {
            // Group 65534 is the one kAsNobody runs with, and mode 0660 lets the group read and
            // write, as udev's rule would for a real port.
            ASSERT_EQ(0, ::chown(node.c_str(), 0, 65534));
            ASSERT_EQ(0, ::chmod(node.c_str(), 0660));
        }
        const CliResult result = process.Finish();
        EXPECT_EQ(c.status, result.status) << c.what << ": " << result.err;
        if (c.settles)
        {
            // The case with units is the station, whose command has five bytes; the other is zero,
            // with two.
            EXPECT_TRUE(device.WaitForReceived(c.units.empty() ? 2 : 5, seconds(5))) << c.what;
        }
        else
        {
            // With --wait and no limit the refusal still ends the run after about 5 s, so a user
            // without the right to the port is not left waiting for good.
            EXPECT_TRUE(Contains(result.err, "(waited 5.")) << result.err;
            EXPECT_EQ(0u, device.ReceivedCount()) << c.what;
        }
    }
}

// What a person reads in the user's language, chosen by LANGUAGE and LANG: --help, an argument
// error, the reasons on standard error, what follows a station unit's keyword. What scripts read
// is the same in every language: --json with its English error, the station's keywords and
// summary, the exit status.
TEST_F(CliEndToEnd, SpeaksTheUsersLanguageAndKeepsWhatScriptsReadTheSame)
{
    // Opened just to see whether the system has the locale. Without it the program could not
    // switch to German, and the test would fail for a reason outside the program.
    const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (german == nullptr)
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated (localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    ::freelocale(german);
    // The translations are looked for in a locale folder next to the program. They are missing
    // when the build had no msgfmt, which leads to a skip.
    const std::string catalog = std::filesystem::path(TARVEX_CLI).parent_path().string() +
                                "/locale/de/LC_MESSAGES/tarvex-cli.mo";
    if (!std::filesystem::exists(catalog))
        GTEST_SKIP() << catalog << " was not built (msgfmt is missing)";

    enum Where
    {
        Out,
        Err
    };
    // One command run twice, in English and in German. "where" chooses the output in which the two
    // texts are looked for, and "same" is a part of standard output that must not be translated;
    // an empty one asks nothing.
    struct Case
    {
        const char* what;
        Args args;
        std::string units; // station: its standard input
        Where where;       // where the words below are
        std::string english;
        std::string german;
        std::string same; // a part of standard output that is the same in both
    };
    const Args station = {"station", "--port",      "/dev/ttyUSB0", "--range",
                          "4g",      "--threshold", "600",          "--no-record"};
    const TempDir dir("tarvex-cli-records");
    std::ofstream(dir.Path() + "/file") << "a file, not a folder";
    // Lies below a plain file, so opening it fails with "Not a directory".
    const std::string unwritable = dir.Path() + "/file/records.jsonl";
    // A record file with a good line between two that are none: their problems are told in
    // the user's language, keys and values as they are; the summary stays the scripts'.
    const std::string kept = dir.Path() + "/kept.jsonl";
    ASSERT_EQ(0, Run({"zero", "--port", "/dev/ttyUSB0", "--record", kept}).status);
    std::string good;
    // Takes a record the program itself has just written, so the good line always fits the present
    // format and the bad one differs from it in a single value.
    std::getline(std::ifstream(kept), good);
    std::string badOperation = good;
    const std::string zero = R"("operation":"zero")";
    badOperation.replace(badOperation.find(zero), zero.size(), R"("operation":"flash")");
    std::ofstream(kept, std::ios::trunc) << "[]\n" << good << "\n" << badOperation << "\n";
    const std::vector<Case> cases = {
        {"--help",
         {"--help"},
         "",
         Out,
         "Usage: tarvex-cli list [--json]\n",
         "Aufruf: tarvex-cli list [--json]\n",
         "  --json "},
        {"an argument error",
         {"program", "--port", "/dev/ttyUSB0", "--range", "5g", "--threshold", "1"},
         "",
         Err,
         "tarvex-cli: --range must be 4g or 12g, not 5g\nUsage: ",
         "tarvex-cli: --range muss 4g oder 12g sein, nicht 5g\nAufruf: ",
         ""},
        {"a port gone",
         {"zero", "--port", "/dev/ttyUSB1", "--json"},
         "",
         Err,
         "ttyUSB1 is not there",
         "ttyUSB1 ist nicht vorhanden",
         "is not there"},
        {"an option given twice",
         {"station", "--port", "/dev/ttyUSB0", "--station=a", "--station", "b"},
         "",
         Err,
         "tarvex-cli: option --station given more than once\nUsage: ",
         "tarvex-cli: die Option --station wurde mehrmals angegeben\nAufruf: ",
         ""},
        {"a port not listed",
         {"zero", "--port", "ttyUSB7", "--json"},
         "",
         Err,
         "no listed port is called \"ttyUSB7\"\nThe listed ports:\n",
         "kein aufgeführter Port heißt „ttyUSB7“\nDie aufgeführten Ports:\n",
         "no listed port is called"},
        {"a record that cannot be written",
         {"zero", "--port", "/dev/ttyUSB0", "--record", unwritable},
         "",
         Err,
         "the operation was not recorded: " + unwritable + ": cannot open: Not a directory\n",
         "der Vorgang wurde nicht aufgezeichnet: " + unwritable +
             ": kann nicht geöffnet werden: Not a directory\n",
         "40 A7"},
        {"records' problems",
         {"records", "--summary", kept},
         "",
         Err,
         "tarvex-cli: " + kept + ":1: not a valid record: not a JSON object\n" + "tarvex-cli: " +
             kept + ":3: not a valid record: \"operation\" is not program or zero\n",
         "tarvex-cli: " + kept + ":1: keine gültige Aufzeichnung: kein JSON-Objekt\n" +
             "tarvex-cli: " + kept +
             ":3: keine gültige Aufzeichnung: „operation“ muss program oder zero sein\n",
         " done 1 partial 0 failed 0\n"},
        {"a station", station, "SN-1\n\n", Out,
         "SN-1: done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n"
         "(no identifier): done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n",
         "SN-1: done: 40 F2 02 58 00 an /dev/ttyUSB0 gesendet\n"
         "(ohne Kennung): done: 40 F2 02 58 00 an /dev/ttyUSB0 gesendet\n",
         "summary: done 2, partial 0, failed 0\n"},
    };
    // Runs a case under the given env command. Input is piped just for a case with units; for the
    // others CloseInput finds no descriptor and does nothing.
    const auto run = [this](const Case& c, const Args& environment)
    {
        Launch launch;
        launch.prefix = environment;
        launch.input = !c.units.empty();
        CliProcess cli(m_table.Root(), m_device.SlavePath(), c.args, launch);
        if (launch.input)
        {
            EXPECT_TRUE(cli.Feed(c.units)) << c.what;
        }
        cli.CloseInput();
        return cli.Finish();
    };
    for (const Case& c : cases)
    {
        // LC_ALL=C asks for English over whatever the machine running the test has set, and the
        // empty LANGUAGE removes its list of languages.
        const CliResult english = run(c, {"/usr/bin/env", "LANGUAGE=", "LC_ALL=C"});
        // An empty LC_ALL or LC_MESSAGES counts as not set, so LANG decides. Without them a value
        // from the test's surroundings would win over LANG.
        const CliResult result = run(
            c, {"/usr/bin/env", "LANGUAGE=de", "LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES="});
        const std::string& englishWords = c.where == Out ? english.out : english.err;
        const std::string& germanWords = c.where == Out ? result.out : result.err;
        EXPECT_TRUE(Contains(englishWords, c.english)) << c.what << ":\n" << englishWords;
        EXPECT_TRUE(Contains(germanWords, c.german)) << c.what << ":\n" << germanWords;
        EXPECT_EQ(english.status, result.status) << c.what;
        EXPECT_TRUE(Contains(result.out, c.same)) << c.what << ":\n" << result.out;
        // For JSON a matching part is not enough: the whole output has to be the same in both
        // languages, the error text included.
        if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end())
        {
            EXPECT_EQ(english.out, result.out) << c.what;
        }
    }
}

// The system's own words for a port's failure: in the user's language where a person reads them
// (the reason on standard error), in English where scripts read them (--json). A file in place
// of the port is no terminal.
TEST_F(CliEndToEnd, GivesTheSystemsWordsInTheUsersLanguageAndEnglishInJson)
{
    const TempDir dir("tarvex-cli-words");
    // Its path is handed to the wrapper where a slave would go, so /dev/ttyUSB0 opens without
    // trouble but refuses the terminal calls with ENOTTY.
    const std::string notATerminal = dir.Path() + "/file";
    std::ofstream(notATerminal) << "no terminal";
    const std::string english = "Inappropriate ioctl for device";
    struct Case
    {
        std::string language;
        std::string locale;
        std::string words; // the C library's words for ENOTTY in the language
    };
    const std::vector<Case> cases = {
        {"de", "de_DE.UTF-8", "Unpassender IOCTL (I/O-Control) für das Gerät"},
        {"zh_CN", "zh_CN.UTF-8", "对设备不适当的 ioctl 操作"},
    };
    for (const Case& c : cases)
    {
        const locale_t locale = ::newlocale(LC_ALL_MASK, c.locale.c_str(), nullptr);
        if (locale == nullptr)
        {
            // A missing locale is a failure here and not a skip, but the loop goes on, so the
            // other language is tested all the same.
            ADD_FAILURE() << "the locale " << c.locale << " is not generated (sh "
                          << "scripts/install-deps.sh makes it)";
            continue;
        }
        ::freelocale(locale);
        Launch launch;
        launch.prefix = {"/usr/bin/env", "LANGUAGE=" + c.language, "LANG=" + c.locale,
                         "LC_ALL=", "LC_MESSAGES="};
        CliProcess cli(m_table.Root(), notATerminal, {"zero", "--port", "/dev/ttyUSB0", "--json"},
                       launch);
        const CliResult result = cli.Finish();
        // 6 is the status for a port that opened but failed as a device, apart from 3, 4 and 5 for
        // one that is missing, refused or busy.
        EXPECT_EQ(6, result.status) << c.language << ":\n" << result.err;
        EXPECT_TRUE(Contains(result.err, c.words)) << c.language << ":\n" << result.err;
        // Both directions are checked: the English words must be in the JSON, and the translated
        // ones must not be there beside them.
        EXPECT_TRUE(Contains(result.out, english)) << c.language << ":\n" << result.out;
        EXPECT_FALSE(Contains(result.out, c.words)) << c.language << ":\n" << result.out;
    }
}

// LANGUAGE names the language before the locale, under C.UTF-8 too; a locale named C is how a
// script asks for English words, whatever LANGUAGE says.
TEST_F(CliEndToEnd, LanguageComesBeforeTheLocale)
{
    const std::string catalog = std::filesystem::path(TARVEX_CLI).parent_path().string() +
                                "/locale/de/LC_MESSAGES/tarvex-cli.mo";
    if (!std::filesystem::exists(catalog))
        GTEST_SKIP() << catalog << " was not built (msgfmt is missing)";
    const std::string german = "tarvex-cli: --range muss 4g oder 12g sein, nicht 5g\n";
    const std::string english = "tarvex-cli: --range must be 4g or 12g, not 5g\n";
    // The expected language follows the first usable entry of LANGUAGE: fr:de ends at German,
    // en:de at English. The locale zh_CN does not change this, and LC_ALL=C turns translation off
    // altogether.
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"LANGUAGE=de", "LANG=C.UTF-8"}, german},
        {{"LANGUAGE=de", "LANG=zh_CN.UTF-8"}, german},
        {{"LANGUAGE=fr:de", "LANG=zh_CN.UTF-8"}, german},
        {{"LANGUAGE=de", "LANG="}, german},
        {{"LANGUAGE=de", "LANG=de_DE.UTF-8", "LC_ALL=C"}, english},
        {{"LANGUAGE=en:de", "LANG=de_DE.UTF-8"}, english},
    };
    for (const auto& [environment, words] : cases)
    {
        Launch launch;
        // env applies its assignments in order, so the empty LC_ALL put here first is replaced
        // where a case brings LC_ALL=C itself.
        launch.prefix = {"/usr/bin/env", "LC_ALL=", "LC_MESSAGES="};
        launch.prefix.insert(launch.prefix.end(), environment.begin(), environment.end());
        const CliResult result =
            Run({"program", "--port", "/dev/ttyUSB0", "--range", "5g", "--threshold", "1"}, launch);
        EXPECT_EQ(2, result.status) << environment[0] << " " << environment[1];
        // The words have to stand at the very start of standard error; the usage text that follows
        // is not compared.
        EXPECT_EQ(0u, result.err.rfind(words, 0)) << environment[0] << " " << environment[1]
                                                  << ":\n" << result.err;
    }
}

// Looks at two lists: objdump shows what the program itself asks for, ldd also what those
// libraries pull in. A GUI library brought in by another library shows up in the second alone.
TEST(CliProgram, LinksNoGuiLibrary)
{
    std::string needed;
    ASSERT_EQ(0, RunShell(std::string("objdump -p ") + TARVEX_CLI + " | grep NEEDED", seconds(30),
                          &needed));
    std::string loaded;
    ASSERT_EQ(0, RunShell(std::string("ldd ") + TARVEX_CLI, seconds(30), &loaded));
    // Shows that the list has real content. The checks below ask for absence, and they would all
    // pass on an empty text.
    EXPECT_TRUE(Contains(needed, "libwx_baseu")) << needed;
    for (const char* gui : {"gtk", "gdk", "libX", "xcb", "wayland", "wx_gtk", "cairo", "pango",
                            "glib", "gobject"})
    {
        EXPECT_FALSE(Contains(needed, gui)) << gui << " in\n" << needed;
        EXPECT_FALSE(Contains(loaded, gui)) << gui << " in\n" << loaded;
    }
}

// Eight adapters, ttyUSB0 to ttyUSB7, each with its serial number and its own pseudo-terminal.
class CliOnPorts : public testing::Test
{
protected:
    // The serial numbers and port names are made by appending the index as one digit, so this
    // cannot go beyond ten as it stands; ttyUSB8 and ttyUSB9 are also used for other purposes
    // below.
    static constexpr std::size_t kPorts = 8;

    void SetUp() override
    {
        const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
        if (!refusal.empty())
            GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;
        for (std::size_t i = 0; i < kPorts; ++i)
        {
            // The USB place counts from 1 and the port name from 0: ttyUSB0 sits at 1-1.1 and
            // ttyUSB1 at 1-1.2. A binding such as usb-path:1-1.2 therefore means ttyUSB1.
            const std::string device = "1-1/1-1." + std::to_string(i + 1);
            m_table.AddUsbDevice(device, {{"idVendor", "0403"},
                                          {"idProduct", "6001"},
                                          {"serial", "A000000" + std::to_string(i)}});
            // substr(5) drops "/dev/", since the table holds bare names.
            m_table.AddUsbSerialPort(Name(i).substr(5), device, 0);
            m_devices.push_back(std::make_unique<PtyDevice>());
            m_devices.back()->ReleaseSlave();
        }
    }

    static std::string Name(std::size_t i) { return "/dev/ttyUSB" + std::to_string(i); }

    // ttyUSB8 and ttyUSB9, both usb:0001: a binding by that serial number fits two ports.
    void AddTwoAdaptersWithOneSerialNumber()
    {
        // The same serial number at two places. No pseudo-terminal stands behind either port, as
        // these tests need them to be found and never opened.
        for (const std::string device : {"1-2", "1-3"})
        {
            m_table.AddUsbDevice(device,
                                 {{"idVendor", "0403"}, {"idProduct", "6001"}, {"serial", "0001"}});
            m_table.AddUsbSerialPort(device == "1-2" ? "ttyUSB8" : "ttyUSB9", device, 0);
        }
    }

    // Hands all the slaves to the wrapper in order, so m_devices[i] is the far end of /dev/ttyUSBi
    // whatever ports the arguments name. The braces in the return build the object directly in the
    // caller, as a CliProcess can be neither copied nor moved.
    CliProcess Start(const Args& args, bool input = false, bool terminal = false)
    {
        Launch launch;
        launch.input = input;
        launch.terminal = terminal;
        for (std::size_t i = 1; i < m_devices.size(); ++i)
            launch.moreSlaves.push_back(m_devices[i]->SlavePath());
        return {m_table.Root(), m_devices[0]->SlavePath(), args, launch};
    }

    // program 12g 250 (40 F2 00 FA 01) on the ports given, and more.
    static Args Program(const Args& ports, const Args& more = {})
    {
        // With no ports there is no --port at all, which is the form needed when "more" brings a
        // --fixture.
        Args args = {"program", "--range", "12g", "--threshold", "250"};
        for (const std::string& port : ports)
        {
            args.emplace_back("--port");
            args.push_back(port);
        }
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    static Args AllPorts()
    {
        Args ports;
        for (std::size_t i = 0; i < kPorts; ++i)
            ports.push_back(Name(i));
        return ports;
    }

    FakePortTable m_table;
    std::vector<std::unique_ptr<PtyDevice>> m_devices;
};

// 250 is 00 FA, high byte first, and the 01 at the end is the range 12g.
const std::vector<unsigned char> kCommand12g250 = {0x40, 0xF2, 0x00, 0xFA, 0x01};

TEST_F(CliOnPorts, EightPortsAtOnceEachWithItsSettleAndPacing)
{
    // As with one port, a late wake-up of a reader shortens a gap as seen: a run with every gap
    // whole shows the pacing, three runs with a short gap each show a fault.
    constexpr int kRuns = 3;
    std::string shortGaps;
    for (int run = 0; run < kRuns; ++run)
    {
        // Replaced for each run, so that byte counts and times belong to that run. The slave is
        // released at once, as the program could not get the port otherwise.
        for (auto& device : m_devices)
            device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
        const auto start = Clock::now();
        CliProcess cli = Start(Program(AllPorts()));
        const CliResult result = cli.Finish();
        EXPECT_EQ(0, result.status) << result.err;
        // The lines are expected in the order in which the ports were given, though the ports work
        // at the same time and may end in any order.
        std::string lines;
        for (std::size_t i = 0; i < kPorts; ++i)
            lines += Name(i) + ": done: sent 40 F2 00 FA 01 to " + Name(i) + "\n";
        EXPECT_EQ(lines, result.out);
        EXPECT_EQ("", result.err);

        shortGaps.clear();
        // lastFirst becomes the latest first byte of any port and firstLast the earliest last
        // byte. A command lasts about 120 ms, four gaps of 30 ms. Ports written together overlap,
        // so lastFirst is the smaller; written in turn, the second port's first byte would come at
        // least 500 ms after the first port's last.
        PtyDevice::Clock::time_point lastFirst{};
        PtyDevice::Clock::time_point firstLast = PtyDevice::Clock::time_point::max();
        for (std::size_t d = 0; d < kPorts; ++d)
        {
            PtyDevice& device = *m_devices[d];
            ASSERT_TRUE(device.WaitForReceived(5, seconds(5))) << d;
            EXPECT_EQ(kCommand12g250, device.ReceivedBytes()) << d;
            const std::vector<PtyDevice::Byte> received = device.Received();
            for (std::size_t i = 0; i < received.size(); ++i)
                EXPECT_GE(Ms(received[i].time - start), 500.0 + 30.0 * static_cast<double>(i))
                    << "port " << d << ", byte " << i;
            // The same tolerance as with one port: under 25 ms counts as short and leads to
            // another run.
            for (std::size_t i = 1; i < received.size(); ++i)
                if (const double gap = Ms(received[i].time - received[i - 1].time); gap < 25.0)
                    shortGaps += " port " + std::to_string(d) + " before byte " +
                                 std::to_string(i) + ": " + std::to_string(gap) + " ms;";
            lastFirst = std::max(lastFirst, received.front().time);
            firstLast = std::min(firstLast, received.back().time);
            EXPECT_FALSE(device.IsExclusive()) << d << ": the port is still exclusive";
            EXPECT_TRUE(PortIsFree(device.SlavePath())) << d << ": the port is still locked";
        }
        // At the same time: every port had its first byte before any had its last.
        EXPECT_LT(lastFirst, firstLast) << "the ports were written one after another";
        if (shortGaps.empty())
            break;
    }
    EXPECT_TRUE(shortGaps.empty())
        << "short gaps on each of " << kRuns << " runs, the last:" << shortGaps;
}

// ttyUSB1 unplugged after two bytes, ttyUSB2 held by another program, ttyUSB9 not there: each
// told for itself, the status the first of them would give alone, the others done in full.
TEST_F(CliOnPorts, APortUnpluggedHeldOrMissingIsToldForItselfAndTheOthersFinish)
{
    const int holder = ::open(m_devices[2]->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool held = holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0;
    m_devices[1]->UnplugAfter(2);
    Args ports = AllPorts();
    // Put between ttyUSB2 and ttyUSB3 to show that results follow the order of the arguments and
    // not the numbers of the ports.
    ports.insert(ports.begin() + 3, "/dev/ttyUSB9");
    const CliResult result = held ? Start(Program(ports, {"--json"})).Finish() : CliResult{};
    if (holder >= 0)
        ::close(holder);
    ASSERT_TRUE(held) << "cannot hold the port as another program would";
    // Three ports fail, with 1, 5 and 3. The status is that of the first in the order given, the
    // partial write on ttyUSB1, and not the highest.
    EXPECT_EQ(1, result.status) << result.err;
    // Ports named with --port and no fixture have no socket, hence None at the end of each.
    EXPECT_EQ("[('done', '/dev/ttyUSB0', 5, 0, None), ('partial', '/dev/ttyUSB1', 2, 1, None), "
              "('failed', '/dev/ttyUSB2', 0, 5, None), ('failed', '/dev/ttyUSB9', 0, 3, None), "
              "('done', '/dev/ttyUSB3', 5, 0, None), ('done', '/dev/ttyUSB4', 5, 0, None), "
              "('done', '/dev/ttyUSB5', 5, 0, None), ('done', '/dev/ttyUSB6', 5, 0, None), "
              "('done', '/dev/ttyUSB7', 5, 0, None)]\n",
              ParsedByPython(result.out, "[(p['outcome'], p['port'], p['sent'], p['exit_code'], "
                                         "p['socket']) for p in d]"))
        << result.out;
    EXPECT_TRUE(Contains(result.err, "/dev/ttyUSB1: ")) << result.err;
    EXPECT_TRUE(Contains(result.err, "2 of the 5 bytes")) << result.err;
    EXPECT_TRUE(Contains(result.err, "/dev/ttyUSB9: ")) << result.err;
    for (const std::size_t d : {0, 3, 4, 5, 6, 7})
        EXPECT_EQ(kCommand12g250, m_devices[d]->ReceivedBytes()) << d;
    EXPECT_EQ(0u, m_devices[2]->ReceivedCount());

    // The same as lines: the port as given, the keyword, the reason on one line.
    for (auto& device : m_devices)
        device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
    // The second port is given by serial number: the line begins with the name as given and ends
    // with the port it led to.
    CliProcess text = Start(Program({"/dev/ttyUSB0", "usb:A0000005", "/dev/ttyUSB9"}));
    const CliResult lines = text.Finish();
    EXPECT_EQ(3, lines.status) << lines.err;
    const std::string out = lines.out;
    EXPECT_EQ(0u, out.find("/dev/ttyUSB0: done: sent 40 F2 00 FA 01 to /dev/ttyUSB0\n"
                           "usb:A0000005: done: sent 40 F2 00 FA 01 to /dev/ttyUSB5\n"
                           "/dev/ttyUSB9: failed: "))
        << out;
    // Three newlines for three ports, so the reason for the missing port has not been spread over
    // several lines.
    EXPECT_EQ(3, std::count(out.begin(), out.end(), '\n')) << out;
}

TEST_F(CliOnPorts, TwoNamesForOnePortAreAUsageErrorBeforeAnythingIsSent)
{
    // The two names that clash are the last two of each list, which the checks below use to pick
    // them out. In the first list a serial number and a device name meet on ttyUSB3; in the second
    // two spellings differ in case.
    for (const Args& ports : {Args{"/dev/ttyUSB0", "usb:A0000003", "/dev/ttyUSB3"},
                              Args{"/dev/ttyUSB1", "/DEV/TTYUSB1"}})
    {
        CliProcess cli = Start(Program(ports, {"--json"}));
        const CliResult result = cli.Finish();
        EXPECT_EQ(2, result.status) << result.err;
        EXPECT_TRUE(Contains(result.err, ports[ports.size() - 2])) << result.err;
        EXPECT_TRUE(Contains(result.err, ports.back())) << result.err;
        // Each port gets an entry with code 2, even ttyUSB0, which does not clash with anything:
        // the command is refused as a whole.
        EXPECT_EQ(ports.size() == 3 ? "[2, 2, 2]\n" : "[2, 2]\n",
                  ParsedByPython(result.out, "[p['exit_code'] for p in d]"))
            << result.out;
    }
    // A station's sockets too, before any unit is read.
    CliProcess station = Start({"station", "--port", "/dev/ttyUSB0", "--port", "usb:A0000000",
                                "--range", "4g", "--threshold", "1"});
    const CliResult refused = station.Finish();
    EXPECT_EQ(2, refused.status);
    EXPECT_TRUE(Contains(refused.err, "usb:A0000000")) << refused.err;
    for (const auto& device : m_devices)
        EXPECT_EQ(0u, device->ReceivedCount());
}

// Signalled once both ports are held, mostly in their settle: nothing anywhere. Signalled after
// ttyUSB0's first byte: every port that had begun sends its command whole, none a part.
TEST_F(CliOnPorts, AnInterruptionBeforeTheFirstByteSendsNothingAnywhere)
{
    // Two rounds, one signalled in the settle time and one after a first byte, each with its own
    // signal so that the status shows which one was received.
    for (const bool afterFirstByte : {false, true})
    {
        for (auto& device : m_devices)
            device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
        CliProcess cli = Start(Program({"/dev/ttyUSB0", "/dev/ttyUSB1"}));
        const auto deadline = Clock::now() + seconds(20);
        // Both ports must be held, as a port not opened yet would say nothing about an
        // interruption during its wait.
        while (!(m_devices[0]->IsExclusive() && m_devices[1]->IsExclusive()) &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(2));
        ASSERT_TRUE(m_devices[0]->IsExclusive() && m_devices[1]->IsExclusive());
        if (afterFirstByte)
        {
            ASSERT_TRUE(m_devices[0]->WaitForReceived(1, seconds(5)));
        }
        ASSERT_EQ(0, ::kill(cli.Pid(), afterFirstByte ? SIGTERM : SIGINT));
        const CliResult result = cli.Finish();
        EXPECT_EQ(afterFirstByte ? 143 : 130, result.status) << result.err;
        if (afterFirstByte)
        {
            EXPECT_EQ(kCommand12g250, m_devices[0]->ReceivedBytes());
        }
        // ttyUSB1 may or may not have begun when the signal comes, so none or all five bytes are
        // both right, and anything between is a part of a command.
        for (std::size_t d = 0; d < 2; ++d)
        {
            const std::size_t count = m_devices[d]->ReceivedCount();
            EXPECT_TRUE(count == 0 || count == 5) << d << ": " << count << " bytes";
            if (!afterFirstByte && count == 0)
            {
                EXPECT_TRUE(Contains(result.out, Name(d) + ": failed: ")) << result.out;
            }
            EXPECT_FALSE(m_devices[d]->IsExclusive()) << d;
        }
    }
}

// A fixture's sockets bound by serial number, by place, by a link and by name; S5's serial
// number is on two adapters, so S5 is not programmed and the others are.
TEST_F(CliOnPorts, AFixtureNamesItsSocketsAndAnAmbiguousSocketIsNotProgrammed)
{
    AddTwoAdaptersWithOneSerialNumber();
    TempDir dir("tarvex-fixture");
    const std::string link = dir.Path() + "/usb-FTDI_FT232R_USB_UART_A0000002-if00-port0";
    // symlink does not ask whether its target exists. /dev/ttyUSB2 need not be there for the test;
    // the link is followed by the program, where the wrapper has put the pseudo-terminal in that
    // place.
    ASSERT_EQ(0, ::symlink("/dev/ttyUSB2", link.c_str()));
    const std::string fixture = dir.Path() + "/bench3.fixture";
    // Mixes line ends on purpose, CR LF and LF, and holds a comment line, a comment after a
    // binding and an empty line, each of which the reader of the file must get past.
    std::ofstream(fixture) << "# 4-up fixture on bench 3\r\n"
                           << "S1 = usb:A0000000\r\n"
                           << "S2 = usb-path:1-1.2   # by place\n"
                           << "\n"
                           << "S3 = " << link << "\n"
                           << "S4 = /dev/ttyUSB3\n"
                           << "S5 = usb:0001\n";
    const std::string records = dir.Path() + "/records.jsonl";
    const CliResult text = Start(Program({}, {"--fixture", fixture, "--record", records})).Finish();
    // S5 fits two ports and none is chosen for it, so it fails like a port that cannot be found,
    // with 3. The four sockets that could be resolved are done all the same.
    EXPECT_EQ(3, text.status) << text.err;
    EXPECT_EQ(0u, text.out.find("S1: done: sent 40 F2 00 FA 01 to /dev/ttyUSB0\n"
                                "S2: done: sent 40 F2 00 FA 01 to /dev/ttyUSB1\n"
                                "S3: done: sent 40 F2 00 FA 01 to /dev/ttyUSB2\n"
                                "S4: done: sent 40 F2 00 FA 01 to /dev/ttyUSB3\n"
                                "S5: failed: "))
        << text.out;
    EXPECT_TRUE(Contains(text.out, "matches 2 ports: /dev/ttyUSB8, /dev/ttyUSB9\n")) << text.out;
    for (std::size_t d = 0; d < 4; ++d)
        EXPECT_EQ(kCommand12g250, m_devices[d]->ReceivedBytes()) << d;
    // Each socket's unit one record with its socket, in whatever order they ended; S5 tried none.
    std::ifstream recorded(records);
    // value() gives "missing" for a record without a socket, which would then show in the
    // comparison. Sorting removes the order in which the sockets happened to end.
    std::vector<std::string> sockets;
    for (std::string line; std::getline(recorded, line);)
        sockets.push_back(nlohmann::json::parse(line).value("socket", "missing"));
    std::sort(sockets.begin(), sockets.end());
    EXPECT_EQ((std::vector<std::string>{"S1", "S2", "S3", "S4"}), sockets);
    for (std::size_t d = 4; d < kPorts; ++d)
        EXPECT_EQ(0u, m_devices[d]->ReceivedCount()) << d;

    // The same fixture with another command. For S5 the port field shows the binding as written,
    // as there is no single port to name.
    const CliResult json = Start({"zero", "--fixture", fixture, "--json"}).Finish();
    EXPECT_EQ(3, json.status) << json.err;
    EXPECT_EQ("[('S1', 'done', '/dev/ttyUSB0'), ('S2', 'done', '/dev/ttyUSB1'), "
              "('S3', 'done', '/dev/ttyUSB2'), ('S4', 'done', '/dev/ttyUSB3'), "
              "('S5', 'failed', 'usb:0001')]\n",
              ParsedByPython(json.out, "[(p['socket'], p['outcome'], p['port']) for p in d]"))
        << json.out;
}

// fixture FILE opens no port: each socket's binding and the port it reaches now, or why not
// (nothing there, two adapters with one serial number, another program holding it).
TEST_F(CliOnPorts, FixtureTellsWhatEachSocketReachesNowAndSendsNothing)
{
    AddTwoAdaptersWithOneSerialNumber();
    TempDir dir("tarvex-fixture");
    const std::string ready = dir.Path() + "/ready.fixture";
    std::ofstream(ready) << "# bench 3\nS1 = usb:A0000000\nS2 = usb-path:1-1.2\n";
    const std::string bench = dir.Path() + "/bench.fixture";
    std::ofstream(bench) << "S1 = usb:A0000000\nS3 = usb-path:1-4.1\nS5 = usb:0001\n"
                         << "S4 = /dev/ttyUSB3\nS6 = usb:A0000006\n";
    // Held as a terminal program holds it: open, without a lock.
    const int holder = ::open(m_devices[3]->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Checked before any run, since the expectation for S4 depends on this descriptor being open.
    if (holder < 0)
    {
        FAIL() << "cannot hold the port as another program would";
    }

    std::string me;
    // The holder is the test itself, so the expected text is made from its own name, as the kernel
    // has it in /proc/self/comm, and its own process number.
    std::getline(std::ifstream("/proc/self/comm"), me);
    const std::string heldBy = "held by " + me + " (process " + std::to_string(::getpid()) + ")";

    const CliResult fine = Start({"fixture", ready}).Finish();
    EXPECT_EQ(0, fine.status) << fine.err;
    EXPECT_EQ("S1 = usb:A0000000: /dev/ttyUSB0 (USB serial 0403:6001)\n"
              "S2 = usb-path:1-1.2: /dev/ttyUSB1 (USB serial 0403:6001)\n",
              fine.out);
    EXPECT_EQ("", fine.err);

    // Both runs are made before the holder is closed, so they see the same state and must agree
    // with each other.
    const CliResult text = Start({"fixture", bench}).Finish();
    const CliResult json = Start({"fixture", bench, "--json"}).Finish();
    ::close(holder);
    EXPECT_EQ(3, text.status) << text.err;
    // The sockets come in the order of the file, S5 before S4, and one that cannot be reached does
    // not stop those after it. S4 is found but busy, and the line gives the holder in place of the
    // description.
    EXPECT_EQ("S1 = usb:A0000000: /dev/ttyUSB0 (USB serial 0403:6001)\n"
              "S3 = usb-path:1-4.1: not connected\n"
              "S5 = usb:0001: matches 2 ports: /dev/ttyUSB8, /dev/ttyUSB9\n"
              "S4 = /dev/ttyUSB3: " + heldBy + "\n"
              "S6 = usb:A0000006: /dev/ttyUSB6 (USB serial 0403:6001)\n",
              text.out);
    EXPECT_EQ(3, json.status) << json.err;
    // "ports" lists all the ports that fit the binding: none for S3, two for S5, one for the
    // others. S4 has both a port and a reason, since it was found but is in use.
    EXPECT_EQ("[('S1', 'usb:A0000000', '/dev/ttyUSB0', 'USB serial 0403:6001', None, "
              "['/dev/ttyUSB0']), "
              "('S3', 'usb-path:1-4.1', None, None, 'not connected', []), "
              "('S5', 'usb:0001', None, None, 'matches 2 ports: /dev/ttyUSB8, /dev/ttyUSB9', "
              "['/dev/ttyUSB8', '/dev/ttyUSB9']), "
              "('S4', '/dev/ttyUSB3', '/dev/ttyUSB3', 'USB serial 0403:6001', '" + heldBy +
                  "', ['/dev/ttyUSB3']), "
              "('S6', 'usb:A0000006', '/dev/ttyUSB6', 'USB serial 0403:6001', None, "
              "['/dev/ttyUSB6'])]\n",
              ParsedByPython(json.out, "[(p['socket'], p['binding'], p['port'], p['description'], "
                                       "p['reason'], p['ports']) for p in d]"))
        << json.out;
    for (const auto& device : m_devices)
        EXPECT_EQ(0u, device->ReceivedCount());
}

TEST_F(CliOnPorts, AFixtureThatCannotBeReadIsAUsageErrorBeforeAnythingIsSent)
{
    TempDir dir("tarvex-fixture");
    const std::string bad = dir.Path() + "/bad.fixture";
    std::ofstream(bad) << "S1 = /dev/ttyUSB0\nS2 /dev/ttyUSB1\n";
    // Covers each command that takes a fixture, the file missing and the file malformed, and the
    // wrong ways of calling the fixture command itself.
    const struct
    {
        Args args;
        std::string said;
    } cases[] = {
        {Program({}, {"--fixture", dir.Path() + "/none.fixture"}),
         "cannot read the fixture " + dir.Path() + "/none.fixture: "},
        {Program({}, {"--fixture", bad}), bad + ":2: "},
        {Program({"/dev/ttyUSB0"}, {"--fixture", bad}), "--fixture and --port exclude each other"},
        {{"station", "--fixture", bad, "--range", "4g", "--threshold", "1"}, bad + ":2: "},
        {{"fixture", dir.Path() + "/none.fixture"},
         "cannot read the fixture " + dir.Path() + "/none.fixture: "},
        {{"fixture", bad}, bad + ":2: "},
        {{"fixture"}, "fixture takes one FILE"},
        {{"fixture", bad, bad}, "fixture takes one FILE"},
        {{"fixture", bad, "--port", "/dev/ttyUSB0"}, "fixture takes no option but --json"},
    };
    for (const auto& c : cases)
    {
        const CliResult result = Start(c.args).Finish();
        EXPECT_EQ(2, result.status) << c.said << ": " << result.err;
        EXPECT_TRUE(Contains(result.err, c.said)) << result.err;
        EXPECT_EQ("", result.out) << c.said;
    }
    // As an array, --json keeps standard output JSON.
    const CliResult json = Start({"fixture", bad, "--json"}).Finish();
    EXPECT_EQ(2, json.status) << json.err;
    // An empty array and not empty output, so that a script can parse standard output even after a
    // usage error.
    EXPECT_EQ("[]\n", json.out);
    for (const auto& device : m_devices)
        EXPECT_EQ(0u, device->ReceivedCount());
}
// A station's output with each run of sockets' lines sorted: they come as each socket ends,
// which for sockets that end together is any order.
std::string SortedWithinBatches(const std::string& out)
{
    // Matches a socket's line, which has three parts before the details: "S1: U1: done: ...". A
    // line such as "batch 1: done 3, ..." or "T3: refused: ..." lacks that form and counts as a
    // boundary.
    static const std::regex socketLine("[^:]+: [^:]+: (done|partial|failed): .*");
    std::istringstream lines(out);
    std::vector<std::string> batch;
    std::string sorted;
    for (std::string line; std::getline(lines, line);)
    {
        if (std::regex_match(line, socketLine))
        {
            batch.push_back(line);
            continue;
        }
        // Any other line closes the run of sockets' lines: these are put out sorted, then the line
        // itself at its old place. Lines are thus never moved across a batch line, and a unit
        // reported in the wrong batch still fails the comparison.
        std::sort(batch.begin(), batch.end());
        for (const std::string& each : batch)
            sorted += each + "\n";
        batch.clear();
        sorted += line + "\n";
    }
    // For output that ends with sockets' lines and no batch line after them.
    for (const std::string& each : batch)
        sorted += each + "\n";
    return sorted;
}

// station 4g 600 (40 F2 02 58 00) over the fixture, and more.
Args FixtureStation(const std::string& fixture, const Args& more = {})
{
    Args args = {"station", "--fixture", fixture, "--range", "4g", "--threshold", "600"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The port is given apart from the socket, because a binding can lead anywhere: in one test below
// S1 ends up on ttyUSB5.
std::string SocketDone(const std::string& socket, const std::string& unit, std::size_t port)
{
    return socket + ": " + unit + ": done: sent 40 F2 02 58 00 to /dev/ttyUSB" +
           std::to_string(port) + "\n";
}

// (socket, batch, unit, attempt, outcome) of each record, sorted.
std::vector<std::string> RecordedUnits(const std::string& path)
{
    // Null becomes "-", a string is taken without its quotes, and a number is printed as it is. A
    // record then reads like "S1 4 - 1 done": socket S1, batch 4, no identifier, first attempt.
    const auto text = [](const nlohmann::json& value)
    {
        return value.is_null()     ? std::string("-")
               : value.is_string() ? value.get<std::string>()
                                   : value.dump();
    };
    std::vector<std::string> units;
    for (const nlohmann::json& record : RecordLines(path))
        units.push_back(text(record["socket"]) + " " + text(record["batch"]) + " " +
                        text(record["unit"]) + " " + text(record["attempt"]) + " " +
                        text(record["outcome"]));
    // Records are written as the sockets end, so the order in the file is not fixed. Sorting makes
    // the lists comparable.
    std::sort(units.begin(), units.end());
    return units;
}

// Three sockets: two full batches, an early empty line with one socket filled, an empty line
// with none (every socket, no identifiers), and the end of the input with nothing filled.
TEST_F(CliOnPorts, AStationProgramsAFixtureABatchAtATimeFromItsInput)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/three.fixture";
    std::ofstream(fixture) << "S1 = usb:A0000000\nS2 = usb:A0000001\nS3 = /dev/ttyUSB2\n";
    const std::string records = dir.Path() + "/records.jsonl";
    CliProcess cli = Start(FixtureStation(fixture, {"--record", records}), true);
    // U1 to U3 and U4 to U6 each fill the three sockets and start a batch. U7 fills S1, and the
    // empty line after it starts batch 3 with S1 alone. The last empty line finds no socket filled
    // and starts batch 4 on all three.
    ASSERT_TRUE(cli.Feed("U1\nU2\nU3\nU4\nU5\nU6\nU7\n\n\n"));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    const std::string none = "(no identifier)";
    EXPECT_EQ(SocketDone("S1", "U1", 0) + SocketDone("S2", "U2", 1) + SocketDone("S3", "U3", 2) +
                  "batch 1: done 3, partial 0, failed 0\n" + SocketDone("S1", "U4", 0) +
                  SocketDone("S2", "U5", 1) + SocketDone("S3", "U6", 2) +
                  "batch 2: done 3, partial 0, failed 0\n" + SocketDone("S1", "U7", 0) +
                  "batch 3: done 1, partial 0, failed 0\n" + SocketDone("S1", none, 0) +
                  SocketDone("S2", none, 1) + SocketDone("S3", none, 2) +
                  "batch 4: done 3, partial 0, failed 0\n"
                  "summary: done 10, partial 0, failed 0\n",
              SortedWithinBatches(result.out));
    EXPECT_EQ((std::vector<std::string>{"S1 1 U1 1 done", "S1 2 U4 1 done", "S1 3 U7 1 done",
                                        "S1 4 - 1 done", "S2 1 U2 1 done", "S2 2 U5 1 done",
                                        "S2 4 - 1 done", "S3 1 U3 1 done", "S3 2 U6 1 done",
                                        "S3 4 - 1 done"}),
              RecordedUnits(records));
    // S1 was in all four batches, 4 * 5 = 20 bytes. S2 and S3 were left out of batch 3 and have 3
    // * 5 = 15.
    EXPECT_EQ(20u, m_devices[0]->ReceivedCount());
    EXPECT_EQ(15u, m_devices[1]->ReceivedCount());
    EXPECT_EQ(15u, m_devices[2]->ReceivedCount());

    // Several --port: each a socket named by its place from 1.
    CliProcess ports = Start({"station", "--port", "/dev/ttyUSB3", "--port", "usb:A0000004",
                              "--range", "4g", "--threshold", "600", "--no-record"},
                             true);
    // Two sockets, so the second identifier fills the batch and starts it without an empty line.
    ASSERT_TRUE(ports.Feed("P1\nP2\n"));
    ports.CloseInput();
    const CliResult two = ports.Finish();
    EXPECT_EQ(0, two.status) << two.err;
    EXPECT_EQ(SocketDone("1", "P1", 3) + SocketDone("2", "P2", 4) +
                  "batch 1: done 2, partial 0, failed 0\nsummary: done 2, partial 0, failed 0\n",
              SortedWithinBatches(two.out));
}

// S2's adapter is not there: its unit is not programmed, is recorded as failed with nothing
// sent, and S1 goes on. A unit done is refused when scanned again, as is one already waiting in
// a socket, unless --repeat.
TEST_F(CliOnPorts, AMissingSocketFailsAloneAndARepeatedIdentifierIsRefused)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/two.fixture";
    std::ofstream(fixture) << "S1 = /dev/ttyUSB0\nS2 = /dev/ttyUSB9\n";
    const std::string records = dir.Path() + "/records.jsonl";
    CliProcess cli = Start(FixtureStation(fixture, {"--record", records}), true);
    // A and B fill the sockets and batch 1 runs. The second A is refused as done, the first C
    // waits in S1, the second C is refused as waiting there, and the empty line starts batch 2
    // with S1 alone.
    ASSERT_TRUE(cli.Feed("A\nB\nA\nC\nC\n\n"));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    // The failed unit in S2 makes the status 1, not the 3 of its missing port: a station reports
    // that some unit failed.
    EXPECT_EQ(1, result.status) << result.err;
    const std::string out = SortedWithinBatches(result.out);
    // A pattern because of the time of day in the refusal and the wording of the reason for S2,
    // neither of which this test fixes.
    const std::regex expected(
        "S1: A: done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n"
        "S2: B: failed: [^\n]*/dev/ttyUSB9[^\n]*\n"
        "batch 1: done 1, partial 0, failed 1\n"
        "A: refused: done at [0-2][0-9]:[0-5][0-9]:[0-6][0-9] UTC \\(S1, batch 1\\)\n"
        "C: refused: already waiting in S1; scan the next unit's identifier\n"
        "S1: C: done: sent 40 F2 02 58 00 to /dev/ttyUSB0\n"
        "batch 2: done 1, partial 0, failed 0\n"
        "summary: done 2, partial 0, failed 1\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
    EXPECT_EQ((std::vector<std::string>{"S1 1 A 1 done", "S1 2 C 1 done", "S2 1 B 1 failed"}),
              RecordedUnits(records));
    for (const nlohmann::json& record : RecordLines(records))
        if (record.value("socket", "") == "S2")
        {
            // The default of -1 keeps a record without the field apart from one that says 0.
            EXPECT_EQ(0, record.value("sent", -1));
            EXPECT_EQ("/dev/ttyUSB9", record.value("port", ""));
            EXPECT_TRUE(Contains(record.value("error", ""), "/dev/ttyUSB9")) << record.dump();
        }
    EXPECT_EQ(10u, m_devices[0]->ReceivedCount());

    // --repeat takes a unit done again; early batches leave the missing socket out.
    CliProcess again = Start(FixtureStation(fixture, {"--no-record", "--repeat"}), true);
    // Each empty line starts a batch with S1 alone, so S2 never gets a unit. Its missing adapter
    // then fails nothing and the status is 0.
    ASSERT_TRUE(again.Feed("A\n\nA\n\n"));
    again.CloseInput();
    const CliResult repeated = again.Finish();
    EXPECT_EQ(0, repeated.status) << repeated.err;
    EXPECT_EQ(SocketDone("S1", "A", 0) + "batch 1: done 1, partial 0, failed 0\n" +
                  SocketDone("S1", "A", 0) +
                  "batch 2: done 1, partial 0, failed 0\n"
                  "summary: done 2, partial 0, failed 0\n",
              SortedWithinBatches(repeated.out));
}

// ttyUSB1's adapter is unplugged after its second byte and comes back as ttyUSB5, as the kernel
// names an adapter plugged in again while its old name is still held: usb:A0000001 finds it
// there. Returns false when the unplug came too late to show anything.
class Replugged
{
public:
    explicit Replugged(FakePortTable& table) : m_table(table) {}
    // Puts the table back for the next try: ttyUSB5 gets its own serial number first and ttyUSB1
    // returns after that, so no moment has two ports with A0000001. Does nothing when the table
    // was never changed.
    ~Replugged()
    {
        if (!m_moved)
            return;
        m_table.SetDeviceAttribute("usb1/1-1/1-1.6", "serial", "A0000005\n");
        m_table.AddUsbSerialPort("ttyUSB1", "1-1/1-1.2", 0);
    }
    // A copy would put the table back a second time, possibly while a later step depends on the
    // change.
    Replugged(const Replugged&) = delete;
    Replugged& operator=(const Replugged&) = delete;

    // Waits for the unplug by looking every millisecond, then takes ttyUSB1 out before its serial
    // number goes to the adapter at 1-1.6, which is ttyUSB5. In the other order the binding
    // usb:A0000001 would for a moment fit two ports and be refused as ambiguous.
    bool AfterUnplug(const PtyDevice& device)
    {
        const auto deadline = Clock::now() + seconds(20);
        while (!device.IsUnplugged() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        m_table.Remove("ttyUSB1");
        m_table.SetDeviceAttribute("usb1/1-1/1-1.6", "serial", "A0000001\n");
        // Set even when the unplug was not seen in time, because the table has been changed by now
        // and the destructor has to undo it.
        m_moved = true;
        return device.IsUnplugged();
    }

private:
    // A reference, so the table must outlive this object; in the tests it belongs to the fixture
    // class.
    FakePortTable& m_table;
    bool m_moved = false;
};

// --retry 1: S1's write fails part-way, and S1 is tried again once S2 has ended; the record of
// each attempt is kept, and S1's line tells the attempt that counted.
TEST_F(CliOnPorts, AStationTriesASocketAgainAfterTheOthersWithRetry)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/two.fixture";
    std::ofstream(fixture) << "S1 = usb:A0000001\nS2 = /dev/ttyUSB0\n";
    const std::string records = dir.Path() + "/records.jsonl";
    // The body returns true when the unplug came too late for the try to show anything, and false
    // once it has checked a valid one. It must therefore set up all its state anew: devices,
    // record file and table.
    RunUntilUnpluggedInTime(
        3,
        [&]
        {
            for (auto& device : m_devices)
                device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
            std::remove(records.c_str());
            m_devices[1]->UnplugAfter(2);
            // Declared before the process, so it is destroyed after it: the table goes back to its
            // old state only when the program no longer looks at it.
            Replugged replugged(m_table);
            CliProcess cli = Start(
                FixtureStation(fixture, {"--record", records, "--retry", "1", "--wait", "30"}),
                true);
            cli.Feed("R1\nR2\n");
            EXPECT_TRUE(replugged.AfterUnplug(*m_devices[1]));
            cli.CloseInput();
            const CliResult result = cli.Finish();
            // Asked before the results are checked, since after a late unplug the first attempt
            // may have gone differently and the expectations below would not apply.
            if (m_devices[1]->UnpluggedLate())
                return true;
            EXPECT_EQ(0, result.status) << result.err;
            // Compared without sorting, because the order is the point: S2 first, then S1 with its
            // second attempt. The batch counts each unit once by its final outcome, so the partial
            // write does not appear in it.
            EXPECT_EQ(SocketDone("S2", "R2", 0) +
                          "S1: R1: done: sent 40 F2 02 58 00 to /dev/ttyUSB5 (attempt 2)\n"
                          "batch 1: done 2, partial 0, failed 0\n"
                          "summary: done 2, partial 0, failed 0\n",
                      result.out);
            EXPECT_TRUE(Contains(result.err, "S1: ")) << result.err;
            EXPECT_TRUE(Contains(result.err, "trying again (attempt 2)")) << result.err;
            EXPECT_EQ(
                (std::vector<std::string>{"S1 1 R1 1 partial", "S1 1 R1 2 done", "S2 1 R2 1 done"}),
                RecordedUnits(records));
            EXPECT_EQ(2u, m_devices[1]->ReceivedCount());
            EXPECT_TRUE(m_devices[5]->WaitForReceived(5, seconds(5)));
            EXPECT_TRUE(m_devices[0]->WaitForReceived(5, seconds(5)));
            // With fewer bytes the checks above have failed already, and front() and back() must
            // not be called on an empty list.
            if (m_devices[5]->ReceivedCount() == 5 && m_devices[0]->ReceivedCount() == 5)
            {
                EXPECT_GT(m_devices[5]->Received().front().time,
                          m_devices[0]->Received().back().time)
                    << "the second attempt began before the other socket had ended";
            }
            return false;
        });
}

// program --retry on one port: today's line with the attempt that counted, each attempt its
// record; a port that cannot be opened at all is not tried again.
TEST_F(CliOnPorts, ProgramTriesOnePortAgainWithRetry)
{
    TempDir dir("tarvex-program");
    const std::string records = dir.Path() + "/records.jsonl";
    RunUntilUnpluggedInTime(
        3,
        [&]
        {
            for (auto& device : m_devices)
                device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
            std::remove(records.c_str());
            m_devices[1]->UnplugAfter(2);
            Replugged replugged(m_table);
            CliProcess cli = Start(
                Program({"usb:A0000001"}, {"--record", records, "--retry", "2", "--wait", "30"}));
            EXPECT_TRUE(replugged.AfterUnplug(*m_devices[1]));
            const CliResult result = cli.Finish();
            if (m_devices[1]->UnpluggedLate())
                return true;
            EXPECT_EQ(0, result.status) << result.err;
            EXPECT_EQ("sent 40 F2 00 FA 01 to /dev/ttyUSB5 (attempt 2)\n", result.out);
            EXPECT_TRUE(Contains(result.err, "2 of the 5 bytes")) << result.err;
            EXPECT_TRUE(Contains(result.err, "trying again (attempt 2)")) << result.err;
            // Socket, batch and unit are null for a single port outside a station and show as "-".
            // The attempt number alone tells the two records apart.
            EXPECT_EQ((std::vector<std::string>{"- - - 1 partial", "- - - 2 done"}),
                      RecordedUnits(records));
            EXPECT_EQ(kCommand12g250, m_devices[5]->ReceivedBytes());
            return false;
        });

    for (auto& device : m_devices)
        device = std::make_unique<PtyDevice>(), device->ReleaseSlave();
    // Three retries are allowed and none is used: nothing reached a sensor, and the result still
    // shows attempt 1.
    const CliResult missing =
        Start(Program({"/dev/ttyUSB9"}, {"--no-record", "--retry", "3", "--json"})).Finish();
    EXPECT_EQ(3, missing.status) << missing.err;
    EXPECT_FALSE(Contains(missing.err, "trying again")) << missing.err;
    EXPECT_EQ("('failed', 1)\n", ParsedByPython(missing.out, "(d['outcome'], d['attempt'])"))
        << missing.out;
}

// A signal during a batch: every socket that began finishes its command and is recorded, the
// batch and the summary are told, and no further batch starts.
TEST_F(CliOnPorts, ASignalDuringABatchFinishesEveryStartedSocketFirst)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/three.fixture";
    std::ofstream(fixture) << "S1 = /dev/ttyUSB0\nS2 = /dev/ttyUSB1\nS3 = /dev/ttyUSB2\n";
    const std::string records = dir.Path() + "/records.jsonl";
    CliProcess cli = Start(FixtureStation(fixture, {"--record", records}), true);
    // Enough for two batches, so a second one would start if the signal did not prevent it.
    ASSERT_TRUE(cli.Feed("A\nB\nC\nD\nE\nF\n"));
    ASSERT_TRUE(m_devices[0]->WaitForReceived(1, seconds(20)));
    ASSERT_EQ(0, ::kill(cli.Pid(), SIGTERM));
    const CliResult result = cli.Finish();
    EXPECT_EQ(143, result.status) << result.err;
    EXPECT_EQ(kCommand12g250.size(), m_devices[0]->ReceivedCount());
    // How many of the sockets got their command. S1 surely did, as its first byte was seen before
    // the signal; the others may have been stopped in their wait, so the expected totals are made
    // from the count.
    std::size_t done = 0;
    for (std::size_t d = 0; d < 3; ++d)
    {
        const std::size_t count = m_devices[d]->ReceivedCount();
        EXPECT_TRUE(count == 0 || count == 5) << d << ": " << count << " bytes";
        done += count == 5 ? 1 : 0;
    }
    const std::vector<std::string> recorded = RecordedUnits(records);
    // Each unit of the batch has a record, also one that was stopped before its first byte. Units
    // D to F were read or waiting but never started, and have none.
    ASSERT_EQ(3u, recorded.size());
    EXPECT_EQ("S1 1 A 1 done", recorded[0]);
    EXPECT_TRUE(Contains(result.out, "batch 1: done " + std::to_string(done) + ", partial 0"))
        << result.out;
    EXPECT_TRUE(Contains(result.out, "\nsummary: done " + std::to_string(done) + ", partial 0"))
        << result.out;
    EXPECT_FALSE(Contains(result.out, "D: ")) << result.out;
    EXPECT_FALSE(Contains(result.out, "batch 2")) << result.out;
    for (std::size_t d = 3; d < kPorts; ++d)
        EXPECT_EQ(0u, m_devices[d]->ReceivedCount()) << d;
}

// On a terminal, what is scanned while a batch runs is refused with a word: the fixture still
// holds the units being programmed. The next scans fill the next batch.
TEST_F(CliOnPorts, AStationOnATerminalRefusesWhatIsScannedDuringABatch)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/two.fixture";
    std::ofstream(fixture) << "S1 = /dev/ttyUSB0\nS2 = /dev/ttyUSB1\n";
    CliProcess cli = Start(FixtureStation(fixture, {"--no-record"}), false, true);
    ASSERT_TRUE(cli.Feed("T1\nT2\n"));
    const auto deadline = Clock::now() + seconds(20);
    // Once the port is held the batch has begun, and about 500 ms are left to type T3 before the
    // first byte.
    while (!m_devices[0]->IsExclusive() && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
    ASSERT_TRUE(cli.Feed("T3\n")); // in the settle time, before the batch's first byte
    ASSERT_TRUE(m_devices[0]->WaitForReceived(5, seconds(20)));
    ASSERT_TRUE(m_devices[1]->WaitForReceived(5, seconds(20)));
    std::this_thread::sleep_for(milliseconds(400)); // the batch ended, its lines written
    ASSERT_TRUE(cli.Feed("T4\nT5\n"));
    ASSERT_TRUE(m_devices[0]->WaitForReceived(10, seconds(20)));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(0, result.status) << result.err;
    // T3 is not kept for the next batch: its refusal comes after the line of batch 1, and T4 goes
    // into S1 as if T3 had never been scanned.
    EXPECT_EQ(SocketDone("S1", "T1", 0) + SocketDone("S2", "T2", 1) +
                  "batch 1: done 2, partial 0, failed 0\n"
                  "T3: refused: the fixture still holds the units being programmed; scan it "
                  "again once the batch has ended\n" +
                  SocketDone("S1", "T4", 0) + SocketDone("S2", "T5", 1) +
                  "batch 2: done 2, partial 0, failed 0\nsummary: done 4, partial 0, failed 0\n",
              SortedWithinBatches(result.out));
    // The prompts for the next identifier go to standard error, which keeps standard output to
    // results.
    EXPECT_TRUE(Contains(result.err, "Unit in S1 (")) << result.err;
    EXPECT_TRUE(Contains(result.err, "Unit in S2 (")) << result.err;
}

// station --json: one object a unit with today's keys and the station's, then the summary; a
// refusal goes to standard error, so that standard output stays JSON.
TEST_F(CliOnPorts, AStationInJsonPrintsAnObjectAUnitAndTheSummaryLast)
{
    TempDir dir("tarvex-station");
    const std::string fixture = dir.Path() + "/two.fixture";
    std::ofstream(fixture) << "S1 = /dev/ttyUSB0\nS2 = /dev/ttyUSB9\n";
    CliProcess cli = Start(FixtureStation(fixture, {"--no-record", "--json"}), true);
    // J1 and J2 fill the two sockets; the second J1 is then refused as done, and its refusal must
    // not appear between the objects.
    ASSERT_TRUE(cli.Feed("J1\nJ2\nJ1\n"));
    cli.CloseInput();
    const CliResult result = cli.Finish();
    EXPECT_EQ(1, result.status) << result.err;
    std::istringstream lines(result.out);
    std::string array;
    // Standard output has one JSON object on each line, which is no single document. Joining the
    // lines with commas inside brackets makes one that can be parsed in one go.
    for (std::string line; std::getline(lines, line);)
        array += (array.empty() ? "[" : ", ") + line;
    array += "]";
    EXPECT_EQ("['outcome', 'port', 'bytes', 'sent', 'error', 'exit_code', 'unit', 'socket', "
              "'batch', 'attempt']\n",
              ParsedByPython(array, "list(d[0])"))
        << result.out;
    // Each unit keeps the code of its own failure, 3 for S2's missing port. Sorted, since the
    // sockets may end in any order, and without the last object, which is the summary.
    EXPECT_EQ("[('S1', 'J1', 'done', '/dev/ttyUSB0', '40 F2 02 58 00', 5, 1, 1, 0), "
              "('S2', 'J2', 'failed', '/dev/ttyUSB9', '40 F2 02 58 00', 0, 1, 1, 3)]\n",
              ParsedByPython(array, "sorted((o['socket'], o['unit'], o['outcome'], o['port'], "
                                    "o['bytes'], o['sent'], o['batch'], o['attempt'], "
                                    "o['exit_code']) for o in d[:-1])"))
        << result.out;
    // The summary's exit_code is the status of the program, 1 because a unit failed, and so
    // differs from the 3 in that unit's own object.
    EXPECT_EQ("{'summary': True, 'done': 1, 'partial': 0, 'failed': 1, 'exit_code': 1}\n",
              ParsedByPython(array, "d[-1]"))
        << result.out;
    EXPECT_TRUE(Contains(result.err, "J1: refused: done at ")) << result.err;

    // One port: socket null, as in the records.
    CliProcess one = Start({"station", "--port", "/dev/ttyUSB3", "--range", "4g", "--threshold",
                            "600", "--no-record", "--json"},
                           true);
    ASSERT_TRUE(one.Feed("K\n"));
    one.CloseInput();
    const CliResult single = one.Finish();
    EXPECT_EQ(0, single.status) << single.err;
    // The pattern replaces a newline with a comma where another character follows, so the two
    // objects become list elements and the newline at the very end stays, which JSON allows as
    // blank space.
    EXPECT_EQ(
        "[('K', None, 1, 1, 'done'), {'summary': True, 'done': 1, 'partial': 0, "
        "'failed': 0, 'exit_code': 0}]\n",
        ParsedByPython("[" + std::regex_replace(single.out, std::regex("\n(?=.)"), ", ") + "]",
                       "[(d[0]['unit'], d[0]['socket'], d[0]['batch'], d[0]['attempt'], "
                       "d[0]['outcome']), d[1]]"))
        << single.out;
}
} // namespace
