// The reasons given for a port that failed, from real failures of the link on a
// pseudo-terminal: the system's error, the node's owner, group and mode, who holds the port.

#include "serial/PortFailure.h"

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
#include <sstream>

#include "serial/rs232.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
// Serves as user id and as group id of the child. The expected texts call this user nobody, so the
// machine's user database has to give the number that name.
const uid_t kNobody = 65534;

bool OpenLink(rs232& link, const std::string& path)
{
    return link.Open(path, 1200, 8, 0, 0);
}

// What work returns in a child process, and how the child ended: its exit status, or -1 when it
// was killed at the deadline. Bounded, so a stuck child fails the test.
struct ChildOutcome
{
    // Stays -1 too when no pipe could be made or a signal ended the child; a real exit status is 0
    // to 255, so the two cannot be confused.
    int status = -1;
    // What arrived through the pipe, kept even when the child was killed halfway.
    std::string text;
};

// Work runs in a fork so that what it changes for good, such as its user or its mount namespace,
// ends with the child. The text comes back through a pipe and the number as exit status; the
// parent reads to the end of the pipe before it waits for the child.
ChildOutcome RunInChild(const std::function<int(std::string&)>& work)
{
    ChildOutcome outcome;
    // Index 0 is the read end, kept by the parent, and 1 the write end, kept by the child. Each
    // closes the other one: if the parent kept a write end open, its read would never see the end
    // of the pipe.
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        std::string text;
        const int status = work(text);
        // A text that did not go out whole turns the status into 3, whatever work returned, so a
        // cut text does not pass for a full one. Leaving by _exit skips the exit handlers and the
        // buffered output copied from the parent, which would otherwise appear twice.
        const ssize_t written = ::write(channel[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? status : 3);
    }
    ::close(channel[1]);
    // One deadline covers the whole exchange. Each turn waits only for what is left of it, so a
    // child that sends a few bytes now and then cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool killed = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{channel[0], POLLIN, 0};
        // The time left is checked first because a negative timeout makes poll wait without limit.
        // A timeout (0) and an error (-1) of poll both end the child.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        char buffer[1024];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        // 0 is the end of the pipe, the normal way out of the loop: the child has written its text
        // and gone.
        if (got <= 0)
            break;
        outcome.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal, as in a
    // crash, keeps -1.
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
            // The order matters: after setuid the process is no longer root and could not drop its
            // groups, so it would keep root's and might be let in where nobody is not. Status 2
            // tells this failure from one of the pipe (3).
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                return 2;
            rs232 link;
            // If the port opens after all, the text is "opened", which matches no expected reason,
            // so the caller's comparison fails and shows why.
            reason = OpenLink(link, path) ? std::string("opened")
                                          : ExplainFailure(DiagnoseOpenFailure(link));
            return 0;
        });
}

// Uses EXPECT because ASSERT cannot return from a function with a result. The text is handed back
// even after a failure, so the caller's comparison still shows what the child said.
std::string ReasonSeenByNobody(const std::string& path)
{
    const ChildOutcome outcome = ReasonAsNobody(path);
    EXPECT_EQ(0, outcome.status) << "the child as nobody failed";
    return outcome.text;
}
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

    // 0660 leaves nothing to users outside the group, and the child has given up all its groups.
    // Joining dialout would help here, so the advice is usermod.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0660));
    EXPECT_EQ(path + " belongs to user root and group dialout (mode 0660), and nobody may not "
                     "open it.\n\nnobody is not in the group dialout. Add the user to it with:\n\n"
                     "    sudo usermod -aG dialout nobody\n\nthen log out and log in again (a new "
                     "terminal is not enough).",
              ReasonSeenByNobody(path));

    // Same owner and group, but the group bits are now 0, so membership would change nothing and
    // the advice has to be another one.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
    EXPECT_EQ(path + " belongs to user root and group dialout (mode 0600), and nobody may not "
                     "open it.\n\nOnly its owner may open it; joining a group does not help. A "
                     "udev rule that gives the port to a group (such as dialout, with "
                     "MODE=\"0660\") is needed: ask the administrator of this computer.",
              ReasonSeenByNobody(path));
}

// The reason seen by nobody while the group database is the file groups, bound over /etc/group in
// a mount namespace of a child's own. Status 4 with the system's words when the namespace
// cannot be made.
ChildOutcome ReasonWithGroupFile(const std::string& path, const std::string& groups)
{
    return RunInChild(
        [&](std::string& reason)
        {
            // The steps build on each other: unshare gives the child its own mount table,
            // MS_PRIVATE with MS_REC cuts every mount in it off from the machine's, and only then
            // is the file bound. Without the second step a shared root would pass the bind on and
            // replace /etc/group for the whole machine.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(groups.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            {
                // The chain stops at the first call that fails, so errno still belongs to that
                // call.
                reason = std::strerror(errno);
                return 4;
            }
            // The grandchild inherits this mount namespace and so reads the bound group file. Its
            // status is passed up as it is; a -1 arrives as 255 after the exit, so it does not
            // look like the 4 above.
            const ChildOutcome nobody = ReasonAsNobody(path);
            reason = nobody.text;
            return nobody.status;
        });
}

TEST(PortFailure, AMemberOfAGroupOfHundredsIsToldToLogInAgainNotToJoinIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test binds a group file over /etc/group in a mount "
                        "namespace, gives the node to that group and opens it as the user nobody";
    const gid_t crew = 47011;
    std::ostringstream members;
    // The member list is about 8,280 bytes long and nobody starts some 5,490 bytes into it. A
    // lookup that gives up on a long entry or cuts it at 1 or 4 KB would miss the name and advise
    // joining the group.
    for (int i = 0; i < 600; ++i)
        members << (i == 0 ? "" : ",")
                << (i == 400 ? std::string("nobody") : "technician" + std::to_string(i));
    TempDir dir("tarvex-groups");
    const std::string groups = dir.Path() + "/group";
    {
        // The block closes the file, so that its text is on disk before the child binds it.
        std::ofstream file(groups);
        // The machine's own groups are copied first, so their names still resolve under the bound
        // file.
        file << std::ifstream("/etc/group").rdbuf();
        file << "tarvexcrew:x:" << crew << ":" << members.str() << "\n";
    }
    PtyDevice device;
    const std::string& path = device.SlavePath();
    ASSERT_EQ(0, ::chown(path.c_str(), 0, crew));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0660));

    const ChildOutcome outcome = ReasonWithGroupFile(path, groups);
    // Some systems and containers refuse a mount namespace even to root; that says nothing about
    // the reasons, so the test is skipped instead of failed.
    if (outcome.status == 4)
        GTEST_SKIP() << "no mount namespace here: " << outcome.text;
    EXPECT_EQ(0, outcome.status) << "the child in the namespace failed";
    // The group file lists nobody, but the process carries no groups after setgroups(0), just like
    // a session begun before the user was added. The open is therefore refused although the
    // membership exists.
    EXPECT_EQ(path + " belongs to user root and group tarvexcrew (mode 0660), and nobody may not "
                     "open it.\n\nnobody was added to the group tarvexcrew, but has not logged in "
                     "again since. Log out and log in again (a new terminal is not enough).",
              outcome.text);
}

TEST(PortFailure, EachWayAnOpenFailsGetsItsOwnReason)
{
    PtyDevice device;
    TempDir dir("tarvex-failure");
    // A regular file can be opened; it fails only when terminal settings are asked of it, which
    // gives ENOTTY.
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
             // A flock lock belongs to the open file description, not to the process, so the
             // link's own open of the same node meets it as it would a stranger's.
             const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
             ::flock(fd, LOCK_EX | LOCK_NB);
             // The descriptor has to stay open, since closing it would release the lock before the
             // link tries the port.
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
        // Taken before the link opens the port and released only after the diagnosis, so both see
        // the port in the same state.
        const int holder = c.hold();
        rs232 link;
        EXPECT_FALSE(OpenLink(link, c.path)) << c.what;
        const PortFailure failure = DiagnoseOpenFailure(link);
        if (holder >= 0)
            ::close(holder);
        EXPECT_EQ(c.kind, failure.kind) << c.what;
        EXPECT_EQ(c.systemError, failure.systemError) << c.what;
        EXPECT_EQ(c.reason, ExplainFailure(failure)) << c.what;
    }
}
