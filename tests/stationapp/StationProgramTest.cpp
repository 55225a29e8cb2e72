// The built tarvex-station, started as an engineer starts it: a wrong job is told in a box before
// any port is opened and ends with status 2; a signal ends a waiting station with its status.

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
using std::chrono::seconds;

// Starts the station in a child process whose settings and state both live under home, and returns
// the child's process number to the caller.
pid_t Start(const std::string& home, const std::vector<std::string>& args)
{
    const pid_t pid = ::fork();
    // The child either becomes the station or leaves by _exit with 127. It must not return from
    // here, or it would go on running the tests as a second copy.
    if (pid == 0)
    {
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ::setenv("XDG_STATE_HOME", home.c_str(), 1);
        // Holds pointers into the strings of args, which stay in place until execv replaces the
        // process. The casts are there because execv takes pointers to non-const char.
        std::vector<char*> argv{const_cast<char*>(TARVEX_STATION)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(TARVEX_STATION, argv.data());
        ::_exit(127);
    }
    return pid;
}

TEST(StationProgram, AWrongJobIsToldInABoxBeforeAnyPortIsOpenedThenEndsWithTwo)
{
    PtyDevice device;
    device.ReleaseSlave();
    const TempDir home("tarvex-station-home");
    StartedChild program(Start(
        home.Path(), {"--port", device.SlavePath(), "--range", "4g", "--threshold", "70000"}));
    const std::string box = WaitForWindow("^Tarvex Station$", program.Pid(), seconds(30));
    ASSERT_FALSE(box.empty()) << "no box told the wrong job";
    // Asked while the box is still open: once the program has ended, the port would be free
    // whatever it had done before.
    EXPECT_TRUE(PortIsFree(device.SlavePath())) << "the port was opened for a wrong job";
    // The key press goes to the window with the focus, so the box gets it first.
    ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + box, seconds(10)));
    ASSERT_TRUE(PressKeys("Return"));
    const std::optional<int> status = program.Wait(seconds(30));
    ASSERT_TRUE(status) << "the program did not end once the box was answered";
    // An exit status can be read only from a process that ended by itself, hence WIFEXITED first.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << "wait status " << *status;
    EXPECT_EQ(0u, device.ReceivedCount());
}

TEST(StationProgram, SIGTERMEndsAWaitingStationWithItsStatus)
{
    const TempDir home("tarvex-station-home");
    // The port does not exist, and the station is still expected to show its window and wait.
    StartedChild program(Start(home.Path(), {"--port", "/dev/tarvex-no-such-port", "--range", "4g",
                                             "--threshold", "250", "--no-record"}));
    // The signal is sent only once the window is there, so that it meets a station that is waiting
    // and not one still starting.
    ASSERT_FALSE(WaitForWindow("^Tarvex Station$", program.Pid(), seconds(30)).empty());
    ASSERT_EQ(0, ::kill(program.Pid(), SIGTERM));
    const std::optional<int> status = program.Wait(seconds(30));
    ASSERT_TRUE(status) << "the program did not end on SIGTERM";
    // SIGTERM is 15, so the status is 143. WIFEXITED also shows that the program ended by itself;
    // a process killed outright by the signal would fail here.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGTERM)
        << "wait status " << *status;
}
} // namespace
