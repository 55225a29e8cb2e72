// The serial link against real pseudo-terminals: the master side (PtyDevice) plays the device.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "serial/LinkReporter.h"
#include "rs232Inside.h"
#include "serial/rs232.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Durations as milliseconds, readable in a failure message.
template <typename Duration> double Ms(Duration duration)
{
    // A floating-point count keeps the fractions, so 4.9 ms is not cut to 4 before a comparison.
    return std::chrono::duration<double, std::milli>(duration).count();
}

const char* const kMissingPath = "/dev/tarvex-no-such-port";

// Outside ExpectDeviceErrorBox the link has nothing to tell the user.
LinkReporter ReportsMayNotHappen()
{
    // NewLink installs this in its links, so a report that a test did not announce fails that
    // test. The failure is not fatal, and the rest of the test still runs.
    return [](const std::string& message, const std::string& caption) {
        ADD_FAILURE() << "unexpected report to the user: " << caption << ": " << message;
    };
}

// What a failed write tells the user, once; each program shows it where its user looks (the
// window's box is tested with the window).
void ExpectDeviceErrorBox(rs232& link, const std::function<void()>& code)
{
    std::vector<std::pair<std::string, std::string>> reports;
    // The reporter writes into the local vector by reference. It must therefore be replaced again
    // before this function returns, or a later report would write to a vector that no longer
    // exists.
    link.SetReporter([&reports](const std::string& message, const std::string& caption) {
        reports.emplace_back(message, caption);
    });
    code();
    link.SetReporter(ReportsMayNotHappen());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Error Sending Data. Device has been disconnected.", "Device Error"}};
    // Comparing the whole list covers the number of reports too: none at all fails just as two do.
    EXPECT_EQ(expected, reports);
}

std::unique_ptr<rs232> NewLink()
{
    // Every link made here starts with the strict reporter, so silence is checked without a line
    // in the test.
    auto link = std::make_unique<rs232>();
    link->SetReporter(ReportsMayNotHappen());
    return link;
}

bool WriteBytes(rs232& link, const std::vector<unsigned char>& bytes)
{
    // Write takes the count through a pointer, so it needs a variable of its own.
    const std::uint32_t count = static_cast<std::uint32_t>(bytes.size());
    return link.Write(bytes.data(), &count);
}

int OpenDescriptors()
{
    // Counts the entries of /proc/self/fd except "." and "..". The descriptor that opendir itself
    // uses is included, but it is there in each count, so comparing two results stays exact. If
    // the directory cannot be opened, the result is -1.
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

std::vector<unsigned char> AllByteValues()
{
    // Gives 265 bytes: the values 0 to 255 in order, then nine values that a terminal may treat
    // specially, so that such bytes also appear next to each other.
    std::vector<unsigned char> bytes;
    bytes.reserve(256 + 9);
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<unsigned char>(value));
    // The ones an incomplete raw set-up changes, again in a row.
    for (unsigned char value : {0x0A, 0x0D, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x0D, 0x0A})
        bytes.push_back(value);
    return bytes;
}

// Calls Receive until count bytes are in the receive area or the time is up.
bool ReceiveAtLeast(rs232& link, std::uint32_t count, milliseconds timeout = milliseconds(5000))
{
    // What Receive returns is ignored: false means that this read brought nothing, not that
    // nothing more will come. The loop goes by the indices instead, since a single read may bring
    // only part of the data.
    const auto deadline = Clock::now() + timeout;
    while (Inside(link).m_rxEnd - Inside(link).m_rxStart < count && Clock::now() < deadline)
        link.Receive();
    // Looked at once more after the loop, because the last Receive may have completed the data
    // just as the time ran out.
    return Inside(link).m_rxEnd - Inside(link).m_rxStart >= count;
}

// A path that is not a terminal: a regular file of our own.
class TempFile
{
public:
    TempFile()
    {
        // mkstemp replaces the X characters in this array and creates the file, so the array must
        // be writable and the path is copied only afterwards. The descriptor is closed at once,
        // since the tests need just an existing path.
        char pattern[] = "/tmp/tarvex-not-a-port-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        m_path = pattern;
    }
    ~TempFile() { unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
} // namespace

// ---- construction, Open, the line settings -------------------------------------------------

TEST(SerialLink, NewLinkHasItsInitialValues)
{
    auto link = NewLink();
    EXPECT_EQ(PortClosed, link->State());
    EXPECT_EQ(20, link->ByteDelay());
    EXPECT_EQ(5u, link->ReadTimeout());
    EXPECT_TRUE(link->FlushBeforeReceive());
    EXPECT_TRUE(link->PortName().empty());
    EXPECT_EQ(nullptr, link->LastError());
    EXPECT_EQ(0u, link->TxPending());
}

TEST(SerialLink, OpenLeavesARawLineAt1200_8N1WithoutFlowControlWhateverWasThere)
{
    PtyDevice device;
    // The port's previous user left everything on that cfmakeraw would leave alone.
    struct termios dirty = device.LineSettings();
    // Each of these flags would change, swallow or hold back bytes if Open left it set.
    dirty.c_iflag |= IXON | IXOFF | IXANY | INPCK | ICRNL | INLCR | ISTRIP | PARMRK;
    dirty.c_oflag |= OPOST | ONLCR | OCRNL;
    dirty.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    dirty.c_cflag |= CRTSCTS | CSTOPB | PARODD | CMSPAR;
    // A read would wait for four bytes if this value survived the Open.
    dirty.c_cc[VMIN] = 4;
    dirty.c_cc[VTIME] = 9;
    cfsetspeed(&dirty, B38400);
    device.SetLineSettings(dirty);

    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0)) << link->LastError();
    EXPECT_EQ(PortOpen, link->State());
    EXPECT_EQ(device.SlavePath(), link->PortName());
    EXPECT_EQ(nullptr, link->LastError());

    // Read back through the test device rather than from the link, so this is what the terminal
    // really has and not what the link believes it has set.
    const struct termios seen = device.LineSettings();
    EXPECT_EQ(speed_t{B1200}, cfgetospeed(&seen));
    EXPECT_EQ(speed_t{B1200}, cfgetispeed(&seen));
    EXPECT_EQ(tcflag_t{CS8}, seen.c_cflag & CSIZE);
    EXPECT_EQ(0u, seen.c_cflag & (PARENB | PARODD | CMSPAR)) << "no parity";
    EXPECT_EQ(0u, seen.c_cflag & CSTOPB) << "one stop bit";
    EXPECT_EQ(0u, seen.c_cflag & CRTSCTS) << "no hardware flow control";
    EXPECT_EQ(tcflag_t{CLOCAL | CREAD}, seen.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, seen.c_iflag & (IXON | IXOFF | IXANY)) << "no software flow control";
    EXPECT_EQ(0u, seen.c_iflag & (INPCK | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT));
    EXPECT_EQ(0u, seen.c_oflag & OPOST) << "no output processing";
    EXPECT_EQ(0u, seen.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN)) << "raw";
    EXPECT_EQ(0, seen.c_cc[VMIN]);
    EXPECT_EQ(0, seen.c_cc[VTIME]);
    // What Open applied is what it keeps.
    EXPECT_EQ(cfgetospeed(&Inside(*link).m_lineSettings), cfgetospeed(&seen));
    // CIBAUD covers the input-rate bits. They are masked out on both sides, so only the remaining
    // control flags must agree.
    EXPECT_EQ(Inside(*link).m_lineSettings.c_cflag & ~CIBAUD, seen.c_cflag & ~CIBAUD);
}

TEST(SerialLink, OpenTakesOtherRatesAndTwoStopBits)
{
    struct Case
    {
        std::int32_t baud, stopBits;
        speed_t speed;
        tcflag_t stopFlag;
    };
    const Case cases[] = {{300, 0, B300, 0},
                          {9600, 2, B9600, CSTOPB},
                          {115200, 0, B115200, 0},
                          {1200, 2, B1200, CSTOPB}};
    PtyDevice device;
    // One link and one device serve all the cases, so each Open finds the settings of the one
    // before. The third case must clear the CSTOPB that the second has set.
    auto link = NewLink();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.baud << " baud, stop code " << c.stopBits);
        ASSERT_TRUE(link->Open(device.SlavePath(), c.baud, 8, 0, c.stopBits));
        const struct termios seen = device.LineSettings();
        EXPECT_EQ(c.speed, cfgetospeed(&seen));
        EXPECT_EQ(c.stopFlag, seen.c_cflag & CSTOPB);
    }
}

TEST(SerialLink, SettingsThePortCannotTakeFailWithErrorConfigureingPort)
{
    struct Case
    {
        const char* what;
        std::int32_t baud, dataBits, parity, stopBits;
    };
    const Case cases[] = {
        // No termios form at all.
        {"rate without a constant", 1234, 8, 0, 0},
        {"9 data bits", 1200, 9, 0, 0},
        {"parity code 5", 1200, 8, 5, 0},
        {"one and a half stop bits, never mapped", 1200, 8, 0, 1},
        // Taken by tcsetattr but not by a pseudo-terminal, which keeps CS8 and no parity:
        // only the read-back comparison finds these out.
        {"7 data bits", 1200, 7, 0, 0},
        {"odd parity", 1200, 8, 1, 0},
        {"even parity", 1200, 8, 2, 0},
        {"mark parity", 1200, 8, 3, 0},
        {"space parity", 1200, 8, 4, 0},
    };
    PtyDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new link for each case starts without an error text, so the text checked below belongs
        // to this Open.
        auto link = NewLink();
        EXPECT_FALSE(link->Open(device.SlavePath(), c.baud, c.dataBits, c.parity, c.stopBits));
        EXPECT_STREQ("Error Configureing Port", link->LastError());
        EXPECT_EQ(PortFaulted, link->State());
        EXPECT_NE(kInvalidPortHandle, Inside(*link).m_handle) << "held until Close";
        EXPECT_FALSE(PortIsFree(device.SlavePath()));
        // The device is shared by all the cases, so Close must really free it. Otherwise the next
        // Open would fail at an earlier step with a different text.
        link->Close();
        EXPECT_EQ(PortClosed, link->State());
        EXPECT_TRUE(PortIsFree(device.SlavePath()));
    }
}

// ---- exclusive use -------------------------------------------------------------------------

TEST(SerialLink, SecondOpenOfAHeldPortFailsWithErrorOpeningPort)
{
    PtyDevice device;
    auto first = NewLink();
    ASSERT_TRUE(first->Open(device.SlavePath(), 1200, 8, 0, 0));

    // Tests run as root, whom TIOCEXCL does not stop: the lock does.
    auto second = NewLink();
    EXPECT_FALSE(second->Open(device.SlavePath(), 1200, 8, 0, 0));
    EXPECT_STREQ("Error Opening Port", second->LastError());
    EXPECT_EQ(PortFaulted, second->State());
    // Here the open itself failed, so there is no handle to hold, unlike after rejected settings.
    EXPECT_EQ(kInvalidPortHandle, Inside(*second).m_handle);
    second->Close();
    EXPECT_EQ(PortClosed, second->State());

    // The first link is untouched.
    first->SetByteDelay(0);
    // Shows that the refused second Open did not disturb the port's owner: it can still send.
    EXPECT_TRUE(WriteBytes(*first, {0x40, 0xA7}));
    ASSERT_TRUE(device.WaitForReceived(2));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xA7}), device.ReceivedBytes());

    first->Close();
    EXPECT_TRUE(second->Open(device.SlavePath(), 1200, 8, 0, 0));
}

TEST(SerialLink, OpenFailsWhileAnotherDescriptorHoldsTheLock)
{
    PtyDevice device;
    // A lock taken with flock belongs to the open file description. This second open of the same
    // path therefore conflicts with the link's, although both are in one process.
    const int other = open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // cppcheck-suppress resourceLeak ; a failed open has nothing to close
    ASSERT_GE(other, 0);
    EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));

    auto link = NewLink();
    // Counted after the other descriptor was opened, so the comparison covers only what the link's
    // Open leaves behind.
    const int before = OpenDescriptors();
    EXPECT_FALSE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    EXPECT_EQ(before, OpenDescriptors()) << "no descriptor left open by the failed open";
    EXPECT_STREQ("Error Opening Port", link->LastError());
    EXPECT_EQ(PortFaulted, link->State());

    // Closing the descriptor gives up its lock, and the same link can then open the port directly
    // from its faulted state.
    close(other);
    EXPECT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
}

TEST(SerialLink, OpenMakesThePortExclusiveAndCloseUndoesIt)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // The mark is set on the terminal and not on the descriptor. The terminal lives on with its
    // master side, so Close has to take the mark off explicitly.
    EXPECT_TRUE(device.IsExclusive());
    link->Close();
    EXPECT_FALSE(device.IsExclusive()) << "TIOCNXCL before closing, or the next open fails";
    EXPECT_TRUE(PortIsFree(device.SlavePath()));
}

// ---- paths that are no port ----------------------------------------------------------------

TEST(SerialLink, MissingPathFailsWithErrorOpeningPortAndCloseEndsTheFault)
{
    auto link = NewLink();
    const int before = OpenDescriptors();
    EXPECT_FALSE(link->Open(kMissingPath, 1200, 8, 0, 0));
    EXPECT_EQ(before, OpenDescriptors());
    EXPECT_STREQ("Error Opening Port", link->LastError());
    EXPECT_EQ(PortFaulted, link->State());
    // The name is kept although the open failed, so a caller can still say which port was meant.
    EXPECT_EQ(kMissingPath, link->PortName());
    // With no handle to release, Close has only the state to put back.
    EXPECT_EQ(kInvalidPortHandle, Inside(*link).m_handle);
    link->Close();
    EXPECT_EQ(PortClosed, link->State());
}

TEST(SerialLink, PathThatIsNoTerminalFailsWithErrorAccessingPort)
{
    TempFile file;
    // Two kinds of path that open without trouble but are no terminals: a regular file and a
    // character device. The failure therefore comes after the open, with another text than for a
    // missing path.
    for (const std::string& path : {file.Path(), std::string("/dev/null")})
    {
        SCOPED_TRACE(path);
        auto link = NewLink();
        const int before = OpenDescriptors();
        EXPECT_FALSE(link->Open(path, 1200, 8, 0, 0));
        EXPECT_STREQ("Error Accessing Port", link->LastError());
        EXPECT_EQ(PortFaulted, link->State());
        EXPECT_NE(kInvalidPortHandle, Inside(*link).m_handle) << "held until Close";
        link->Close();
        EXPECT_EQ(PortClosed, link->State());
        // The counts match only after Close, because the failed Open keeps its descriptor until
        // then.
        EXPECT_EQ(before, OpenDescriptors());
    }
}

TEST(SerialLink, SuccessfulOpenKeepsTheTextOfAnEarlierFailure)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_FALSE(link->Open(kMissingPath, 1200, 8, 0, 0));
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // The text is not cleared by success, so it cannot tell whether the last Open worked. Its
    // result or State must be used for that.
    EXPECT_STREQ("Error Opening Port", link->LastError());
    EXPECT_EQ(device.SlavePath(), link->PortName());
}

// ---- the system's reason on standard error ---------------------------------------------------

TEST(SerialLink, EachFailureWritesOneLineWithThePathAndTheSystemsReason)
{
    enum class Fault
    {
        Missing,
        Locked,
        NotATerminal,
        SettingsRejected,
        Unplugged,
        None,
    };
    struct Row
    {
        const char* what;
        Fault fault;
        const char* reason; // null: nothing is written
    };
    // The reasons are the system's own texts for the error, except the one for rejected settings:
    // a rate that termios cannot express is turned down before the system has an error to report.
    const Row rows[] = {
        {"no such node", Fault::Missing, "No such file or directory"},
        {"held by another descriptor", Fault::Locked, "Device or resource busy"},
        {"not a terminal", Fault::NotATerminal, "Inappropriate ioctl for device"},
        {"settings the port cannot take", Fault::SettingsRejected,
         "the port does not support these line settings"},
        {"unplugged while writing", Fault::Unplugged, "Input/output error"},
        {"everything works", Fault::None, nullptr},
    };
    TempFile notATerminal;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A device of its own for each row, since a row may unplug it or leave it locked.
        PtyDevice device;
        std::string path = device.SlavePath();
        // Stays -1 unless this row takes the lock, which tells the clean-up below whether there is
        // something to close.
        int holder = -1;
        if (row.fault == Fault::Missing)
            path = kMissingPath;
        if (row.fault == Fault::NotATerminal)
            path = notATerminal.Path();
        if (row.fault == Fault::Locked)
        {
            holder = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(0, flock(holder, LOCK_EX | LOCK_NB));
        }
        const std::int32_t baud = row.fault == Fault::SettingsRejected ? 1234 : 1200;

        auto link = NewLink();
        link->SetByteDelay(0);
        // Covers Open and the write together, so a row that fails in one of them must stay silent
        // in the other. The assertions that could leave the test early come before the capture
        // starts.
        testing::internal::CaptureStderr();
        // Only the last two rows get past this; the others have already failed with their one
        // line.
        if (link->Open(path, baud, 8, 0, 0))
        {
            if (row.fault == Fault::Unplugged)
            {
                // Unplugged after a successful Open, so that it is the write which meets the
                // error.
                device.Unplug();
                ExpectDeviceErrorBox(*link, [&] { WriteBytes(*link, {0x40, 0xA7}); });
            }
            else
            {
                WriteBytes(*link, {0x40, 0xA7});
            }
        }
        // Ends the capture before the checks, so that their own output goes to the real standard
        // error.
        const std::string written = testing::internal::GetCapturedStderr();
        if (holder >= 0)
            close(holder);

        const std::string expected = row.reason
                                         ? "tarvex-programmer: " + path + ": " + row.reason + "\n"
                                         : "";
        // For the row that works the expected text is empty: success writes nothing.
        EXPECT_EQ(expected, written);
    }
}

TEST(SerialLink, APortWithoutPermissionIsNotOpenedAndTheReasonIsPermissionDenied)
{
    // The open is tried in a child process, because giving up root cannot be undone and would
    // spoil the tests that follow.
    PtyDevice device;
    // Nobody may open the node: neither the test's own user nor, for root, nobody, whom root
    // becomes for the open, as a user outside the dialout group would be.
    ASSERT_EQ(0, chmod(device.SlavePath().c_str(), 0));
    // The child's standard error, and its verdict: under valgrind its exit status may be
    // valgrind's own, so the verdict comes through a pipe.
    int errors[2], verdict[2];
    ASSERT_EQ(0, pipe2(errors, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(verdict, O_CLOEXEC));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child must leave through _exit. Returning would let it run the remaining tests a
        // second time, and a normal exit would flush output buffers copied from the parent. The
        // result of write goes into a variable only to satisfy the compiler, as the child has
        // nobody else to tell.
        const auto finish = [&](const char* text)
        {
            const ssize_t ignored = write(verdict[1], text, std::strlen(text));
            static_cast<void>(ignored);
            _exit(0);
        };
        // The order matters: the user is changed last, because without root the process may no
        // longer change its groups. Clearing the supplementary groups is needed as well, since one
        // of them might grant access to the port.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            finish("no drop");
        // Takes the place of descriptor 2, so the line that the link writes ends up in the pipe.
        dup2(errors[1], STDERR_FILENO);
        bool refused = false;
        {
            // The inner scope destroys the link before finish is called, because _exit runs no
            // destructors.
            rs232 link;
            // LastError may be null, so it is tested before a string is made from it.
            refused = !link.Open(device.SlavePath(), 1200, 8, 0, 0) && link.LastError() &&
                      std::string(link.LastError()) == "Error Opening Port" &&
                      link.State() == PortFaulted;
            link.Close();
            refused = refused && link.State() == PortClosed;
        }
        finish(refused ? "refused" : "not refused with \"Error Opening Port\"");
    }
    // The parent has to close its copies of the writing ends. As long as one is open, reading to
    // the end would never find the end.
    close(errors[1]);
    close(verdict[1]);
    // Only whether the child ended in time is used; the verdict comes from the pipe. The child
    // writes so little that it fits in the pipes, so it can be waited for before they are read.
    const std::optional<int> status = WaitForExit(child, std::chrono::seconds(30));
    const std::string written = ReadToEnd(errors[0]);
    const std::string said = ReadToEnd(verdict[0]);
    close(errors[0]);
    close(verdict[0]);

    ASSERT_TRUE(status.has_value()) << "the open did not return";
    // Being unable to drop root says nothing about the link, so the test is skipped and not
    // failed.
    if (said == "no drop")
        GTEST_SKIP() << "root cannot become an unprivileged user here (setuid refused)";
    EXPECT_EQ("refused", said);
    EXPECT_EQ("tarvex-programmer: " + device.SlavePath() + ": Permission denied\n", written);
    // Permission is given back first, because the following check needs to be able to open the
    // node.
    ASSERT_EQ(0, chmod(device.SlavePath().c_str(), 0600));
    EXPECT_TRUE(PortIsFree(device.SlavePath())) << "the failed open left it held";
}

// ---- releasing the port --------------------------------------------------------------------

TEST(SerialLink, DestroyingAnOpenLinkReleasesThePort)
{
    // Destroying the link must not leave the port held.
    PtyDevice device;
    const int before = OpenDescriptors();
    {
        // The scope ends the link without a call to Close, so the release has to come from its
        // destructor.
        auto link = NewLink();
        ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
        EXPECT_FALSE(PortIsFree(device.SlavePath()));
    }
    EXPECT_EQ(before, OpenDescriptors());
    EXPECT_TRUE(PortIsFree(device.SlavePath()));
    EXPECT_FALSE(device.IsExclusive());
}

TEST(SerialLink, OpenOnAnOpenLinkReleasesTheHeldPortFirst)
{
    PtyDevice device;
    // A second port shows both sides of the change: the old one is free afterwards and the new one
    // is held.
    PtyDevice other;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // The same path again: the lock of the held descriptor would refuse it.
    EXPECT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // Another path: the first port is let go.
    EXPECT_TRUE(link->Open(other.SlavePath(), 1200, 8, 0, 0));
    EXPECT_TRUE(PortIsFree(device.SlavePath()));
    EXPECT_FALSE(PortIsFree(other.SlavePath()));
}

// ---- writing -------------------------------------------------------------------------------

TEST(SerialLink, EveryByteValueGoesOutUnchanged)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // At the initial pause of 20 ms the 265 bytes would take 5.3 seconds.
    link->SetByteDelay(0);
    const std::vector<unsigned char> bytes = AllByteValues();
    ASSERT_TRUE(WriteBytes(*link, bytes));
    ASSERT_TRUE(device.WaitForReceived(bytes.size()));
    EXPECT_EQ(bytes, device.ReceivedBytes());
    // Surplus bytes could arrive after the expected ones, so they get a moment to show before the
    // final count.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(bytes.size(), device.ReceivedCount()) << "nothing added (0A as 0D 0A)";
}

TEST(SerialLink, WriteIsPacedWithAPauseAfterEveryByte)
{
    struct Case
    {
        std::int32_t delayMs;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {30, {0x40, 0xF2, 0x00, 0xFA, 0x01}},
        {30, {0x40, 0xA7}},
        {20, {0x0A, 0x0D, 0x13}},
    };
    // The master sees a byte when the kernel has passed it over and the fixture's thread has
    // woken: never before it was written, but possibly late (on a loaded machine, by tens of
    // milliseconds). So only checks against the start of Write hold on every run; the gap
    // between two sightings can look shorter than the true gap by the lateness of the first.
    // The exact order of writes and pauses is FakePlatformTest's.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes at " << c.delayMs << " ms");
        const milliseconds delay(c.delayMs);
        PtyDevice device;
        auto link = NewLink();
        ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
        link->SetByteDelay(c.delayMs);

        // Taken before Write, so both bounds run from a moment that no byte can precede. Five
        // bytes at 30 ms must take at least 150 ms, and the last of them, with index 4, cannot be
        // seen before 120 ms.
        const auto start = Clock::now();
        ASSERT_TRUE(WriteBytes(*link, c.bytes));
        const auto took = Clock::now() - start;
        // n bytes take at least n pauses: the last byte's included.
        EXPECT_GE(Ms(took), Ms(delay * c.bytes.size()));

        ASSERT_TRUE(device.WaitForReceived(c.bytes.size()));
        const std::vector<PtyDevice::Byte> received = device.Received();
        // Fatal, because the loop below uses the same index in both lists.
        ASSERT_EQ(c.bytes.size(), received.size());
        for (std::size_t i = 0; i < received.size(); ++i)
        {
            EXPECT_EQ(c.bytes[i], received[i].value);
            // Byte i went out after i pauses: the master never sees it sooner.
            EXPECT_GE(Ms(received[i].time - start), Ms(delay * i)) << "byte " << i;
        }
    }
}

TEST(SerialLink, WriteOfNothingOnAnOpenLinkIsTrueAndImmediate)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // Long enough that a single pause made by mistake would already break the limit of 1000 ms.
    link->SetByteDelay(1000);
    const std::uint32_t count = 0;
    const auto start = Clock::now();
    // With a count of 0 the data pointer may be null.
    EXPECT_TRUE(link->Write(nullptr, &count));
    EXPECT_LT(Ms(Clock::now() - start), 1000.0) << "no pause without a byte";
    EXPECT_EQ(PortOpen, link->State());
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(0u, device.ReceivedCount());
}

TEST(SerialLink, WriteOutsidePortOpenIsFalseSilentAndChangesNothing)
{
    auto closed = NewLink();
    EXPECT_FALSE(WriteBytes(*closed, {0x40}));
    EXPECT_EQ(PortClosed, closed->State());

    auto faulted = NewLink();
    ASSERT_FALSE(faulted->Open(kMissingPath, 1200, 8, 0, 0));
    EXPECT_FALSE(WriteBytes(*faulted, {0x40}));
    EXPECT_EQ(PortFaulted, faulted->State());
    // The text is still the one from Open: a write that is turned away leaves it alone.
    EXPECT_STREQ("Error Opening Port", faulted->LastError());
    // No box: the test main fails any box that nothing expects.
}

TEST(SerialLink, UnpluggedAfterTwoOfFiveBytesTheThirdFailsWithOneDeviceErrorBox)
{
    RunUntilUnpluggedInTime(
        3,
        []
        {
            // Device and link are made inside the body, so each run of it starts with its own
            // pair. The value returned at the end tells the helper whether the unplugging came
            // late.
            PtyDevice device;
            device.UnplugAfter(2);
            auto link = NewLink();
            // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
            // body has to return one.
            EXPECT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
            // The pause after the second byte is the time in which the device can go away before
            // the third is written.
            link->SetByteDelay(30);

            // Starts as true, so the check for false also fails if the write was never made.
            bool result = true;
            const auto start = Clock::now();
            ExpectDeviceErrorBox(
                *link, [&] {
                    result = WriteBytes(*link, {0x40, 0xF2, 0x00, 0xFA, 0x01});
                });
            const auto took = Clock::now() - start;

            EXPECT_FALSE(result);
            EXPECT_EQ(PortFaulted, link->State());
            EXPECT_EQ(nullptr, link->LastError()) << "Write never sets the text";
            EXPECT_TRUE(device.IsUnplugged());
            // Bytes three to five must not arrive: Write stops at the first one that fails.
            EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2}), device.ReceivedBytes());
            // Two bytes at 30 ms each make 60 ms. The failed third byte adds nothing that the test
            // could count on.
            EXPECT_GE(Ms(took), 60.0) << "each of the two bytes was followed by its pause";

            // Later writes: false, and silent (an unexpected box fails the test).
            EXPECT_FALSE(WriteBytes(*link, {0x40, 0xA7}));
            EXPECT_FALSE(WriteBytes(*link, {0x01}));
            EXPECT_EQ(PortFaulted, link->State());

            link->Close();
            EXPECT_EQ(PortClosed, link->State());
            return device.UnpluggedLate();
        });
}

// ---- time-outs and receiving ---------------------------------------------------------------

TEST(SerialLink, SetTimeoutsOutsidePortOpenSaysNotConnectedAndKeepsTheValue)
{
    auto link = NewLink();
    EXPECT_FALSE(link->SetTimeouts(99));
    EXPECT_STREQ("Error: Not Connected", link->LastError());
    // Outside PortOpen the new value is discarded. On an open port it is kept even when the
    // platform rejects it, as FakePlatformTest shows.
    EXPECT_EQ(5u, link->ReadTimeout());
    EXPECT_EQ(PortClosed, link->State());

    // The same again from the faulted state. The text of the failed Open is replaced by the one
    // from SetTimeouts.
    ASSERT_FALSE(link->Open(kMissingPath, 1200, 8, 0, 0));
    EXPECT_FALSE(link->SetTimeouts(99));
    EXPECT_STREQ("Error: Not Connected", link->LastError());
    EXPECT_EQ(5u, link->ReadTimeout());
    EXPECT_EQ(PortFaulted, link->State());
}

TEST(SerialLink, ReceiveReadsWhatTheMasterSent)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    device.Send({0x12, 0x34, 0x56});
    ASSERT_TRUE(device.WaitUntilSent());
    // A read may bring fewer than three bytes, so one call of Receive would not be enough to rely
    // on.
    ASSERT_TRUE(ReceiveAtLeast(*link, 3));
    unsigned char out[3] = {};
    ASSERT_TRUE(link->ReadRx(out, 3));
    EXPECT_EQ(0x12, out[0]);
    EXPECT_EQ(0x34, out[1]);
    EXPECT_EQ(0x56, out[2]);
    // Reading all that is held empties the area, and the indices start again at 0.
    EXPECT_EQ(0u, Inside(*link).m_rxEnd);
}

TEST(SerialLink, EveryByteValueComesInUnchanged)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // The same values as for sending, since the flags that alter input are different from those
    // that alter output.
    const std::vector<unsigned char> bytes = AllByteValues();
    device.Send(bytes);
    ASSERT_TRUE(ReceiveAtLeast(*link, static_cast<std::uint32_t>(bytes.size())));
    // Nothing more trickles in (0D as 0D 0A, or echoes).
    EXPECT_FALSE(link->Receive());
    std::vector<unsigned char> out(bytes.size());
    ASSERT_TRUE(link->ReadRx(out.data(), static_cast<std::uint32_t>(out.size())));
    EXPECT_EQ(bytes, out);
    // A line left with ECHO on would send the input back to the device.
    EXPECT_EQ(0u, device.ReceivedCount()) << "nothing echoed back to the device";
}

TEST(SerialLink, ReceiveWithNothingWaitingReturnsAfterTheReadTimeout)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    ASSERT_EQ(5u, link->ReadTimeout());
    // Repeated, so that a return which comes too early only now and then has more chances to show.
    for (int i = 0; i < 5; ++i)
    {
        const auto start = Clock::now();
        EXPECT_FALSE(link->Receive());
        const auto took = Clock::now() - start;
        // The lower bound is the real check: Receive must wait out its 5 ms before it reports that
        // nothing came.
        EXPECT_GE(Ms(took), 5.0);
        EXPECT_LT(Ms(took), 500.0); // generous: a loaded machine, not a bound to keep
    }
    EXPECT_EQ(0u, Inside(*link).m_rxEnd);
}

TEST(SerialLink, ReceiveWaitsForTheFirstByteUpToTheReadTimeout)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // Much longer than the sender's delay of 100 ms, so returning on the byte and returning on the
    // time-out are easy to tell apart.
    ASSERT_TRUE(link->SetTimeouts(2000));
    EXPECT_EQ(2000u, link->ReadTimeout());

    // Taken before the sender starts: the byte comes at least 100 ms after it.
    const auto start = Clock::now();
    // The thread uses the device by reference, so it must be joined before the device goes out of
    // scope. No ASSERT may stand between here and the join: leaving the function with a thread
    // that can still be joined ends the program.
    std::thread later(
        [&]
        {
            std::this_thread::sleep_for(milliseconds(100));
            device.Send({0x77});
        });
    const bool result = link->Receive();
    const auto took = Clock::now() - start;
    later.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(1u, Inside(*link).m_rxEnd);
    EXPECT_EQ(0x77, Inside(*link).m_rxBuffer[0]);
    EXPECT_GE(Ms(took), 100.0);
    // Below the time-out of 2000 ms, so a Receive that waited to the end despite the byte would
    // fail here.
    EXPECT_LT(Ms(took), 1900.0) << "returns as soon as the byte is there";
}

// ---- the link's state table -----------------------------------------------------------

TEST(SerialLink, StateTable)
{
    // The states a row can start from. Three of them are PortFaulted, told apart by how the link
    // got there, since the way out has to work for each.
    enum class From
    {
        New,
        Closed,
        Open,
        FaultedNoHandle,   // Open of a missing path
        FaultedWithHandle, // Open of a non-terminal: the handle is held
        FaultedAfterWrite, // a byte write failed
    };
    enum class Event
    {
        None,
        OpenSucceeds,
        OpenFailsMissing,
        OpenFailsSettings,
        WriteFails,
        Close,
    };
    // A row leads from a starting state through one event to the expected state. The result stays
    // empty for events that return nothing, so it is compared as an optional and not as false.
    struct Row
    {
        const char* what;
        From from;
        Event event;
        PortState to;
        std::optional<bool> result;
    };
    const Row rows[] = {
        {"construction", From::New, Event::None, PortClosed, {}},
        {"closed, Open succeeds", From::Closed, Event::OpenSucceeds, PortOpen, true},
        {"closed, Open fails (missing)", From::Closed, Event::OpenFailsMissing, PortFaulted, false},
        {"closed, Open fails (settings)", From::Closed, Event::OpenFailsSettings, PortFaulted,
         false},
        {"open, Open succeeds", From::Open, Event::OpenSucceeds, PortOpen, true},
        {"open, Open fails", From::Open, Event::OpenFailsMissing, PortFaulted, false},
        {"faulted (no handle), Open succeeds", From::FaultedNoHandle, Event::OpenSucceeds, PortOpen,
         true},
        {"faulted (handle), Open succeeds", From::FaultedWithHandle, Event::OpenSucceeds, PortOpen,
         true},
        {"faulted (write), Open succeeds", From::FaultedAfterWrite, Event::OpenSucceeds, PortOpen,
         true},
        {"open, a byte write fails", From::Open, Event::WriteFails, PortFaulted, false},
        {"open, Close", From::Open, Event::Close, PortClosed, {}},
        {"faulted (no handle), Close", From::FaultedNoHandle, Event::Close, PortClosed, {}},
        {"faulted (handle), Close", From::FaultedWithHandle, Event::Close, PortClosed, {}},
        {"faulted (write), Close", From::FaultedAfterWrite, Event::Close, PortClosed, {}},
        {"closed, Close: no effect", From::Closed, Event::Close, PortClosed, {}},
        // "open, SetTimeouts fails: stays open" needs the fake platform: FakePlatformTest.
    };

    TempFile notATerminal;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        PtyDevice device;    // the port the row's link uses
        // Separate from the row's own device, because a row that starts from a failed write must
        // still be able to open a working port afterwards.
        PtyDevice unplugged; // only for the write that fails
        auto link = NewLink();
        const std::string path = device.SlavePath();

        // Brings the link into the row's starting state. The assertions are fatal, since the event
        // would mean nothing from any other state.
        switch (row.from)
        {
        case From::New: break;
        case From::Closed:
            // Closed differs from New in that the link has had a port and given it back.
            ASSERT_TRUE(link->Open(path, 1200, 8, 0, 0));
            link->Close();
            break;
        case From::Open: ASSERT_TRUE(link->Open(path, 1200, 8, 0, 0)); break;
        case From::FaultedNoHandle: ASSERT_FALSE(link->Open(kMissingPath, 1200, 8, 0, 0)); break;
        case From::FaultedWithHandle:
            // The handle held here belongs to the temporary file, so the row's own port stays
            // free.
            ASSERT_FALSE(link->Open(notATerminal.Path(), 1200, 8, 0, 0));
            break;
        case From::FaultedAfterWrite:
            ASSERT_TRUE(link->Open(unplugged.SlavePath(), 1200, 8, 0, 0));
            unplugged.Unplug();
            link->SetByteDelay(0);
            ExpectDeviceErrorBox(*link, [&] { EXPECT_FALSE(WriteBytes(*link, {1})); });
            break;
        }

        std::optional<bool> result;
        // Exactly one event per row, and only the ones that return something fill in the result.
        switch (row.event)
        {
        case Event::None: break;
        case Event::OpenSucceeds: result = link->Open(path, 1200, 8, 0, 0); break;
        // From the open state this also shows that the old port is let go although the new path
        // cannot be opened.
        case Event::OpenFailsMissing: result = link->Open(kMissingPath, 1200, 8, 0, 0); break;
        case Event::OpenFailsSettings: result = link->Open(path, 1234, 8, 0, 0); break;
        case Event::WriteFails:
            // The device goes away while the link is in PortOpen, so the next byte fails and the
            // report is expected.
            device.Unplug();
            link->SetByteDelay(0);
            ExpectDeviceErrorBox(*link, [&] { result = WriteBytes(*link, {0x40}); });
            break;
        case Event::Close: link->Close(); break;
        }

        EXPECT_EQ(row.to, link->State());
        EXPECT_EQ(row.result, result);
        // The row's port is held only by a link that opened it and has not let it go: in
        // PortOpen, or faulted by settings rejected after the open.
        const bool held = row.to == PortOpen ||
                          (row.to == PortFaulted && row.event == Event::OpenFailsSettings);
        // After an unplugging there is no port left to try, so the check is left out for that row.
        if (!device.IsUnplugged())
        {
            EXPECT_EQ(!held, PortIsFree(path));
        }
    }
}

// ---- the transfer buffers over a port ------------------------------------------------------

TEST(SerialLinkBuffers, FlushTxOfAnEmptyQueueOnAnOpenLinkIsTrueAndSendsNothing)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    EXPECT_TRUE(link->FlushTx());
    // A moment for a stray byte to arrive, without which the count of 0 would prove little.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(0u, device.ReceivedCount());
}

TEST(SerialLinkBuffers, FlushTxAfterAPartialConsumeSendsExactlyTheRest)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    link->SetByteDelay(0);
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(link->QueueTx(bytes, 6));
    // Moves the start to 2, so the flush has to begin at the third byte and not at the front of
    // the buffer.
    link->ConsumeTx(2);
    EXPECT_TRUE(link->FlushTx());
    EXPECT_EQ(0u, link->TxPending());
    // A complete flush empties the queue, which sets the start back from 2 to 0.
    EXPECT_EQ(0u, Inside(*link).m_txStart);
    ASSERT_TRUE(device.WaitForReceived(4));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ((std::vector<unsigned char>{3, 4, 5, 6}), device.ReceivedBytes());
}

TEST(SerialLinkBuffers, FailedFlushTxKeepsTheWholeQueue)
{
    RunUntilUnpluggedInTime(3,
                            []
                            {
                                PtyDevice device;
                                device.UnplugAfter(2);
                                auto link = NewLink();
                                EXPECT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
                                // A short pause between bytes gives the device the time to go away
                                // after the second one.
                                link->SetByteDelay(5);
                                const unsigned char bytes[] = {1, 2, 3, 4, 5};
                                EXPECT_TRUE(link->QueueTx(bytes, 5));
                                bool result = true;
                                ExpectDeviceErrorBox(*link, [&] { result = link->FlushTx(); });
                                EXPECT_FALSE(result);
                                // Nothing is consumed when the write fails part of the way: all
                                // five bytes stay pending although two were sent.
                                EXPECT_EQ(5u, link->TxPending())
                                    << "including the bytes that went out";
                                EXPECT_EQ(PortFaulted, link->State());
                                return device.UnpluggedLate();
                            });
}

TEST(SerialLinkBuffers, ReceiveFlushesTheQueueFirstWhenAsked)
{
    struct Case
    {
        bool flushBeforeReceive;
        bool result;
        std::uint32_t pendingAfter;
        std::size_t deviceGets;
    };
    // With nothing coming in: the flag set, the flush alone makes Receive true.
    const Case cases[] = {{true, true, 0, 3}, {false, false, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "m_flushBeforeReceive " << c.flushBeforeReceive);
        PtyDevice device;
        auto link = NewLink();
        ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
        // No pause is needed, as only the number of bytes matters here.
        link->SetByteDelay(0);
        link->SetFlushBeforeReceive(c.flushBeforeReceive);
        const unsigned char bytes[] = {9, 8, 7};
        ASSERT_TRUE(link->QueueTx(bytes, 3));

        EXPECT_EQ(c.result, link->Receive());
        EXPECT_EQ(c.pendingAfter, link->TxPending());
        // Receive was true for the first case although no byte came in, so its result alone does
        // not say that there is something to read.
        EXPECT_EQ(0u, Inside(*link).m_rxEnd);
        if (c.deviceGets > 0)
            EXPECT_TRUE(device.WaitForReceived(c.deviceGets));
        else
            std::this_thread::sleep_for(milliseconds(30)); // the time to show a stray byte
        EXPECT_EQ(c.deviceGets, device.ReceivedCount());
    }
}

TEST(SerialLinkBuffers, ReceiveOnALinkNotOpenLeavesTheQueue)
{
    auto link = NewLink();
    ASSERT_FALSE(link->Open(kMissingPath, 1200, 8, 0, 0));
    const unsigned char bytes[] = {9, 8, 7};
    // Queueing works in the faulted state too; it needs no open port.
    ASSERT_TRUE(link->QueueTx(bytes, 3));
    EXPECT_FALSE(link->Receive());
    // The flag to flush first is on in a new link, yet without an open port the bytes must stay
    // queued.
    EXPECT_EQ(3u, link->TxPending());
}

TEST(SerialLinkBuffers, FillingTheReceiveAreaThrowsOnceAndThenReadsNothing)
{
    PtyDevice device;
    auto link = NewLink();
    ASSERT_TRUE(link->Open(device.SlavePath(), 1200, 8, 0, 0));
    // The receive area holds 32767 bytes, so 100 of these have to wait in the terminal until there
    // is room again.
    std::vector<unsigned char> bytes(32767 + 100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    device.Send(bytes);

    int overflows = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The exception comes from the very read that fills the area, so the loop catches it and then
    // ends by its own condition. The deadline stops it if the bytes never come.
    while (Inside(*link).m_rxEnd < 32767 && Clock::now() < deadline)
    {
        try
        {
            link->Receive();
        }
        catch (const char* text)
        {
            EXPECT_STREQ("RecvBufferOverflow", text);
            ++overflows;
        }
    }
    // Exactly one: the reads before the area was full must not throw.
    EXPECT_EQ(1, overflows);
    EXPECT_EQ(0u, Inside(*link).m_rxStart);
    EXPECT_EQ(32767u, Inside(*link).m_rxEnd);
    EXPECT_EQ(0, std::memcmp(bytes.data(), Inside(*link).m_rxBuffer, 32767))
        << "the bytes stay stored";
    EXPECT_EQ(PortOpen, link->State());

    // Full: each read asks for nothing and brings nothing, and nothing is thrown.
    for (int i = 0; i < 3; ++i)
    {
        // The nested check covers both at once: the call returns false and no exception leaves it.
        EXPECT_NO_THROW(EXPECT_FALSE(link->Receive()));
    }
    // Consumed space at the front is not reused while bytes remain.
    link->ConsumeRx(100);
    // The start is now 100 and the end still 32767. New bytes are stored only behind the end, so
    // there is no room although 100 places at the front are free.
    EXPECT_NO_THROW(EXPECT_FALSE(link->Receive()));
    EXPECT_EQ(32767u, Inside(*link).m_rxEnd);

    // Emptied, the area takes the rest.
    link->ConsumeRx(0);
    // Consuming 0 emptied the area, so storing begins at the front again.
    ASSERT_TRUE(ReceiveAtLeast(*link, 100));
    EXPECT_EQ(100u, Inside(*link).m_rxEnd);
    // The remaining 100 bytes follow on from the first 32767 without loss. The pattern makes that
    // visible: byte 32767 is 249, while byte 0 is 0.
    EXPECT_EQ(0, std::memcmp(bytes.data() + 32767, Inside(*link).m_rxBuffer, 100));
}
