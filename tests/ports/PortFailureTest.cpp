// The reasons given for a port that failed, from real failures of the link on a
// pseudo-terminal: the system's error, the node's owner, group and mode, who holds the port.

#include "ports/PortFailure.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "ports/posix/ProcessTable.h"
#include "serial/rs232.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
const uid_t kNobody = 65534;

bool OpenLink(rs232& link, const std::string& path)
{
    return link.Open(path, 1200, 8, 0, 0);
}

// What work returns in a child process, and how the child ended: its exit status, or -1 when it
// was killed at the deadline. Bounded, so a stuck child fails the test.
struct ChildOutcome
{
    int status = -1;
    std::string text;
};

ChildOutcome RunInChild(const std::function<int(std::string&)>& work)
{
    ChildOutcome outcome;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        std::string text;
        const int status = work(text);
        const ssize_t written = ::write(channel[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? status : 3);
    }
    ::close(channel[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool killed = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        char buffer[1024];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        outcome.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!killed && WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    return outcome;
}

// What a process running as the user nobody, in no group, is told about the port (in a child of
// the calling process, so it sees the same files).
ChildOutcome ReasonAsNobody(const std::string& path)
{
    return RunInChild(
        [&path](std::string& reason)
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return 2;
            rs232 link;
            reason = OpenLink(link, path)
                         ? std::string("opened")
                         : ExplainFailure(DiagnoseOpenFailure(link.PortName(), link.Failure()));
            return 0;
        });
}

std::string ReasonSeenByNobody(const std::string& path)
{
    const ChildOutcome outcome = ReasonAsNobody(path);
    EXPECT_EQ(0, outcome.status) << "the child as nobody failed";
    return outcome.text;
}

// Puts the calling process in a mount namespace of its own, whose mounts stay its own, and binds
// from onto onto there; false with the system's words when it cannot.
bool BindInNewNamespace(const std::string& from, const std::string& onto, std::string& why)
{
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

// Why a child cannot bind a file onto another in a mount namespace of its own; empty when it can.
std::string NoMountNamespace()
{
    if (::geteuid() != 0)
        return "needs root";
    TempDir dir("tarvex-namespace");
    const std::string file = dir.Path() + "/file";
    std::ofstream(file).close();
    return RunInChild([&file](std::string& why)
                      { return BindInNewNamespace(file, file, why) ? 0 : 4; })
        .text;
}

// Whether condition came true within five seconds.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ProcessName(pid_t pid)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

// Another program (sleep) with the port open through path, locked or not, as a terminal
// program or a careless script would hold it; killed when the object goes. With boundFrom, path
// is that node bound onto path in a mount namespace of the holder's own.
class Holder
{
public:
    Holder(const std::string& path, bool lock, const std::string& boundFrom = {})
    {
        m_pid = ::fork();
        if (m_pid == 0)
        {
            std::string why;
            if (!boundFrom.empty() && !BindInNewNamespace(boundFrom, path, why))
                ::_exit(4);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 || (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0))
                ::_exit(2);
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The port is opened before the exec, so once the name is sleep it is held.
        m_running = m_pid > 0 && WaitFor([this] { return ProcessName(m_pid) == "sleep"; });
    }
    ~Holder()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool Running() const { return m_running; }
    long Pid() const { return static_cast<long>(m_pid); }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

// The reason seen by nobody while the group database is the file groups, bound over /etc/group in
// a mount namespace of a child's own. Status 4 with the system's words when the namespace
// cannot be made.
ChildOutcome ReasonWithGroupFile(const std::string& path, const std::string& groups)
{
    return RunInChild(
        [&](std::string& reason)
        {
            if (!BindInNewNamespace(groups, "/etc/group", reason))
                return 4;
            const ChildOutcome nobody = ReasonAsNobody(path);
            reason = nobody.text;
            return nobody.status;
        });
}
// A descriptor of this process's own, closed however the test ends.
struct OwnDescriptor
{
    explicit OwnDescriptor(int descriptor) : fd(descriptor) {}
    OwnDescriptor(const OwnDescriptor&) = delete;
    OwnDescriptor& operator=(const OwnDescriptor&) = delete;
    ~OwnDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};
} // namespace

TEST(PortFailure, ANodeTheUserMayNotOpenIsExplainedFromItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test gives the node to root and a group and opens it "
                        "as the user nobody";
    // cppcheck-suppress getgrnamCalled ; nothing else looks up groups meanwhile
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr)
        GTEST_SKIP() << "no group dialout on this machine";
    PtyDevice device;
    const std::string& path = device.SlavePath();
    ASSERT_EQ(0, ::chown(path.c_str(), 0, dialout->gr_gid));

    ASSERT_EQ(0, ::chmod(path.c_str(), 0660));
    EXPECT_EQ(path + " belongs to user root and group dialout (mode 0660), and nobody may not "
                     "open it.\n\nnobody is not in the group dialout. Add the user to it with:\n\n"
                     "    sudo usermod -aG dialout nobody\n\nthen log out and log in again (a new "
                     "terminal is not enough).",
              ReasonSeenByNobody(path));

    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    EXPECT_EQ(path + " belongs to user root and group dialout (mode 0600), and nobody may not "
                     "open it.\n\nOnly its owner may open it; joining a group does not help. A "
                     "udev rule that gives the port to a group (such as dialout, with "
                     "MODE=\"0660\") is needed: ask the administrator of this computer.",
              ReasonSeenByNobody(path));
}

TEST(PortFailure, AMemberOfAGroupOfHundredsIsToldToLogInAgainNotToJoinIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test binds a group file over /etc/group in a mount "
                        "namespace, gives the node to that group and opens it as the user nobody";
    const gid_t crew = 47011;
    std::ostringstream members;
    for (int i = 0; i < 600; ++i)
        members << (i == 0 ? "" : ",")
                << (i == 400 ? std::string("nobody") : "technician" + std::to_string(i));
    TempDir dir("tarvex-groups");
    const std::string groups = dir.Path() + "/group";
    {
        std::ofstream file(groups);
        file << std::ifstream("/etc/group").rdbuf();
        file << "tarvexcrew:x:" << crew << ":" << members.str() << "\n";
    }
    PtyDevice device;
    const std::string& path = device.SlavePath();
    ASSERT_EQ(0, ::chown(path.c_str(), 0, crew));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0660));

    const ChildOutcome outcome = ReasonWithGroupFile(path, groups);
    if (outcome.status == 4)
        GTEST_SKIP() << "no mount namespace here: " << outcome.text;
    EXPECT_EQ(0, outcome.status) << "the child in the namespace failed";
    EXPECT_EQ(path + " belongs to user root and group tarvexcrew (mode 0660), and nobody may not "
                     "open it.\n\nnobody was added to the group tarvexcrew, but has not logged in "
                     "again since. Log out and log in again (a new terminal is not enough).",
              outcome.text);
}

TEST(PortFailure, EachWayAnOpenFailsGetsItsOwnReason)
{
    PtyDevice device;
    TempDir dir("tarvex-failure");
    const std::string file = dir.Path() + "/not-a-port";
    std::ofstream(file) << "text";

    struct Case
    {
        const char* what;
        std::string path;
        std::function<int()> hold; // a descriptor on the port while the link opens it, or -1
        PortFailureKind kind;
        int systemError;
        std::string reason;
    };
    const std::string& slave = device.SlavePath();
    const Case cases[] = {
        {"missing", dir.Path() + "/ttyUSB9", [] { return -1; }, PortFailureKind::Gone, ENOENT,
         dir.Path() + "/ttyUSB9 is not there: the adapter was unplugged, or the system gave it "
                      "another name. Plug it in, choose the port again from the list, then try "
                      "again."},
        {"held by a lock of this process (which is not named as its holder)", slave,
         [&slave]
         {
             const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             ::flock(fd, LOCK_EX | LOCK_NB);
             return fd;
         },
         PortFailureKind::Busy, EBUSY,
         slave + " is in use by another program. Close that program, then try again."},
        {"not a terminal", file, [] { return -1; }, PortFailureKind::OtherOpen, ENOTTY,
         file + " could not be opened or set up: Inappropriate ioctl for device. Check the "
                "adapter and its cable, then try again."},
    };
    for (const Case& c : cases)
    {
        const int holder = c.hold();
        rs232 link;
        EXPECT_FALSE(OpenLink(link, c.path)) << c.what;
        const PortFailure failure = DiagnoseOpenFailure(link.PortName(), link.Failure());
        if (holder >= 0)
            ::close(holder);
        EXPECT_EQ(c.kind, failure.kind) << c.what;
        EXPECT_EQ(c.systemError, failure.systemError) << c.what;
        EXPECT_EQ(c.reason, ExplainFailure(failure)) << c.what;
    }
}

TEST(PortFailure, AHolderIsNamedWhicheverPathLedItToThePort)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test binds the port onto a second path in a mount "
                        "namespace";
    PtyDevice device;
    const std::string& slave = device.SlavePath();
    TempDir dir("tarvex-holder");
    const std::string bound = dir.Path() + "/ttyUSB0";
    std::ofstream(bound).close();

    // The holder has the port open and locked under its usual name; the link opens the same
    // node bound onto another path, which the holder's descriptor does not spell.
    const Holder holder(slave, true);
    ASSERT_TRUE(holder.Running()) << "the holding process did not start";
    const ChildOutcome outcome = RunInChild(
        [&](std::string& reason)
        {
            if (!BindInNewNamespace(slave, bound, reason))
                return 4;
            rs232 link;
            reason = OpenLink(link, bound)
                         ? std::string("opened")
                         : ExplainFailure(DiagnoseOpenFailure(link.PortName(), link.Failure()));
            return 0;
        });
    if (outcome.status == 4)
        GTEST_SKIP() << "no mount namespace here: " << outcome.text;
    EXPECT_EQ(0, outcome.status) << "the child in the namespace failed";
    // The test's own process holds the port too (the fixture's descriptor), and is named beside
    // the holder, in the system's order.
    const std::string busy = bound + " is in use by another program: ";
    EXPECT_EQ(busy, outcome.text.substr(0, busy.size()));
    EXPECT_NE(std::string::npos,
              outcome.text.find("sleep (process " + std::to_string(holder.Pid()) + ")"))
        << outcome.text;
}

TEST(PortFailure, ABusyPortWithNoHolderShownWhileModemManagerRunsSaysHowToKeepItAway)
{
    // A table of processes with names only: this one cannot be made to run ModemManager.
    struct Case
    {
        const char* what;
        std::vector<std::string> names; // of the other processes
        bool modemManagerRuns;
    };
    const Case cases[] = {
        {"ModemManager among others", {"systemd", "ModemManager", "sleep"}, true},
        {"no ModemManager", {"systemd", "NetworkManager", "ModemManagerX"}, false},
        {"no other process", {}, false},
    };
    PtyDevice device;
    const std::string& slave = device.SlavePath();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempDir processes("tarvex-proc");
        for (std::size_t i = 0; i < c.names.size(); ++i)
        {
            const std::string dir = processes.Path() + "/" +
                                    std::to_string(::getpid() + 1 + static_cast<pid_t>(i));
            ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
            ASSERT_EQ(0, ::mkdir((dir + "/fd").c_str(), 0755));
            std::ofstream(dir + "/comm") << c.names[i] << "\n";
        }
        // The port is held by a lock of this process, which is never named as its holder.
        const int held = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_EQ(0, ::flock(held, LOCK_EX | LOCK_NB));
        SetProcessTable(processes.Path());
        rs232 link;
        EXPECT_FALSE(OpenLink(link, slave));
        const PortFailure failure = DiagnoseOpenFailure(link.PortName(), link.Failure());
        SetProcessTable({});
        ::close(held);

        EXPECT_EQ(PortFailureKind::Busy, failure.kind);
        EXPECT_TRUE(failure.holders.empty());
        EXPECT_EQ(c.modemManagerRuns, failure.modemManagerRuns);
        const std::string plain =
            slave + " is in use by another program. Close that program, then try again.";
        // A pseudo-terminal has no USB ids: the rule shows where they go.
        const std::string probing =
            slave + " is in use by another program. ModemManager is running and may be probing "
                    "the port. To keep it away from the adapter, put this line in a file such as "
                    "/etc/udev/rules.d/99-tarvex.rules:\n\n    ATTRS{idVendor}==\"VVVV\", "
                    "ATTRS{idProduct}==\"PPPP\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n\nwith the "
                    "adapter's USB vendor and product ids (as lsusb shows them) in place of VVVV "
                    "and PPPP, then run\n\n    sudo udevadm control --reload-rules\n\nunplug "
                    "the adapter, plug it in again, then try again.";
        EXPECT_EQ(c.modemManagerRuns ? probing : plain, ExplainFailure(failure));
    }
}

TEST(PortFailure, ModemManagersRuleNamesTheAdaptersIdsAndAHolderSeenComesFirst)
{
    PortFailure failure;
    failure.kind = PortFailureKind::Busy;
    failure.port = "/dev/ttyUSB0";
    failure.modemManagerRuns = true;
    failure.usbVendor = "0403";
    failure.usbProduct = "6001";
    EXPECT_EQ("/dev/ttyUSB0 is in use by another program. ModemManager is running and may be "
              "probing the port. To keep it away from the adapter, put this line in a file such "
              "as /etc/udev/rules.d/99-tarvex.rules:\n\n    ATTRS{idVendor}==\"0403\", "
              "ATTRS{idProduct}==\"6001\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n\nthen run\n\n    "
              "sudo udevadm control --reload-rules\n\nunplug the adapter, plug it in again, then "
              "try again.",
              ExplainFailure(failure));

    failure.holders = {{4242, "minicom"}};
    EXPECT_EQ("/dev/ttyUSB0 is in use by another program: minicom (process 4242). Close it, then "
              "try again.",
              ExplainFailure(failure));
}

TEST(PortFailure, OtherProgramsWithThePortOpenAreFoundWithoutALockAndThisOneIsNot)
{
    PtyDevice device; // keeps a descriptor of the port open in this process
    const std::string& slave = device.SlavePath();
    TempDir dir("tarvex-others");
    const std::string link = dir.Path() + "/ttyUSB0";
    ASSERT_EQ(0, ::symlink(slave.c_str(), link.c_str()));
    // The holder may bind the port onto another path in a namespace of its own, as a container
    // does: the path its descriptor names is not the port's.
    const std::string bound = dir.Path() + "/ttyACM0";
    std::ofstream(bound).close();
    const std::string noNamespace = NoMountNamespace();

    const OwnDescriptor own{::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
    ASSERT_GE(own.fd, 0);
    EXPECT_TRUE(FindOtherHolders(slave).empty()) << "this process counted as another";

    struct Case
    {
        const char* what;
        std::string heldAs;   // the path the other program opened
        std::string lookedAs; // the path this one asks about
        std::string boundFrom;
    };
    std::vector<Case> cases = {
        {"the same path", slave, slave, {}},
        {"a link to the port", link, slave, {}},
        {"the port, asked through a link", slave, link, {}},
    };
    if (noNamespace.empty())
        cases.push_back({"the port bound onto another path", bound, slave, slave});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Holder holder(c.heldAs, false, c.boundFrom);
        ASSERT_TRUE(holder.Running()) << "the holding process did not start";
        const std::vector<PortHolder> holders = FindOtherHolders(c.lookedAs);
        ASSERT_EQ(1u, holders.size());
        EXPECT_EQ(holder.Pid(), holders[0].pid);
        EXPECT_EQ("sleep", holders[0].name);
        EXPECT_EQ(c.lookedAs + " is in use by another program: sleep (process " +
                      std::to_string(holder.Pid()) + "). Close it, then try again.",
                  ExplainFailure(HeldByOthers(c.lookedAs, holders)));
    }

    // Once the other program has gone, only this one has the port open.
    EXPECT_TRUE(FindOtherHolders(slave).empty());
    EXPECT_TRUE(FindOtherHolders(dir.Path() + "/ttyUSB9").empty()) << "a port that is not there";
    if (!noNamespace.empty())
        GTEST_SKIP() << "the case of a port bound onto another path was not run: no mount "
                        "namespace here ("
                     << noNamespace << ")";
}

// Many units ask at once, one walk of the process table answering them together: each port gets
// its own holders, never another's.
TEST(PortFailure, PortsAskedForAtOnceEachGetTheirOwnHolders)
{
    constexpr std::size_t kPorts = 8;
    std::vector<std::unique_ptr<PtyDevice>> devices;
    for (std::size_t i = 0; i < kPorts; ++i)
        devices.push_back(std::make_unique<PtyDevice>());
    std::vector<std::unique_ptr<Holder>> holders(kPorts);
    for (std::size_t i : {1u, 4u, 6u})
    {
        holders[i] = std::make_unique<Holder>(devices[i]->SlavePath(), false, std::string());
        ASSERT_TRUE(holders[i]->Running()) << "the holding process did not start";
    }
    for (int round = 0; round < 5; ++round)
    {
        std::vector<std::vector<PortHolder>> found(kPorts);
        std::vector<std::thread> askers;
        for (std::size_t i = 0; i < kPorts; ++i)
            askers.emplace_back([&found, &devices, i]
                                { found[i] = FindOtherHolders(devices[i]->SlavePath()); });
        for (std::thread& asker : askers)
            asker.join();
        for (std::size_t i = 0; i < kPorts; ++i)
        {
            SCOPED_TRACE("port " + std::to_string(i) + ", round " + std::to_string(round));
            if (!holders[i])
            {
                EXPECT_TRUE(found[i].empty());
                continue;
            }
            ASSERT_EQ(1u, found[i].size());
            EXPECT_EQ(holders[i]->Pid(), found[i][0].pid);
        }
    }
}

// After a failed write, the remedy names what the user does where the failure is told, and only
// bytes that went out can leave the sensor partly programmed.
TEST(PortFailure, AFailedWriteSaysWhatReachedTheSensorAndWhatToDoWhereItIsTold)
{
    const std::string took = "The port took 2 of the 5 bytes of the command, then failed "
                             "(Input/output error).\n\n";
    const std::string nothing = "The port failed before the first byte of the command went out "
                                "(Input/output error): nothing reached the sensor.\n\n";
    struct Row
    {
        FailureContext context;
        std::uint32_t sent;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {FailureContext::WindowProgram, 2,
         took + "The sensor may be partly programmed: reconnect it and press Program again."},
        {FailureContext::WindowProgram, 0,
         nothing + "Check that the adapter is plugged in, then press Program again."},
        {FailureContext::WindowZero, 2,
         took + "The sensor may have taken part of the zero command: reconnect it and send the "
                "zero command again."},
        {FailureContext::WindowZero, 0,
         nothing + "Check that the adapter is plugged in, then send the zero command again."},
        {FailureContext::CliProgram, 2,
         took + "The sensor may be partly programmed: reconnect it and run the command again."},
        {FailureContext::CliProgram, 0,
         nothing + "Check that the adapter is plugged in, then run the command again."},
        {FailureContext::CliZero, 2,
         took + "The sensor may have taken part of the zero command: reconnect it and run the "
                "command again."},
        {FailureContext::CliZero, 0,
         nothing + "Check that the adapter is plugged in, then run the command again."},
        {FailureContext::StationUnit, 2,
         took + "The sensor may be partly programmed: reconnect it and scan the unit again."},
        {FailureContext::StationUnit, 0,
         nothing + "Check that the adapter is plugged in, then scan the unit again."},
    };
    for (const Row& row : rows)
    {
        LinkFailure link;
        link.systemError = EIO;
        link.systemMessage = "Input/output error";
        link.bytesWritten = row.sent;
        const PortFailure failure = DiagnoseWriteFailure("/dev/ttyUSB0", link, 5);
        EXPECT_EQ(row.reason, ExplainFailureInEnglish(failure, row.context))
            << static_cast<int>(row.context) << ", " << row.sent << " sent";
        EXPECT_EQ(row.reason, ExplainFailure(failure, row.context))
            << static_cast<int>(row.context) << ", " << row.sent << " sent";
    }
    LinkFailure link;
    link.systemError = EIO;
    link.systemMessage = "Input/output error";
    EXPECT_EQ(ExplainFailure(DiagnoseWriteFailure("/dev/ttyUSB0", link, 5),
                             FailureContext::WindowProgram),
              ExplainFailure(DiagnoseWriteFailure("/dev/ttyUSB0", link, 5)))
        << "the window's Program is the default";
}
