// The built program, started with one USB adapter in the system's table of serial ports; a
// second adapter is plugged in while it runs and chosen from the keyboard.

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FakePortTable.h"
#include "ports/PortList.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
using std::chrono::seconds;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// How many windows of the program are mapped: its main window, and its open list besides.
int VisibleWindows(pid_t program)
{
    std::string ids;
    RunShell("xdotool search --onlyvisible --pid " + std::to_string(program), seconds(10), &ids);
    return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

bool WaitForVisibleWindows(pid_t program, const std::function<bool(int)>& wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (!wanted(VisibleWindows(program)))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Lets the program take in one key before the next: xdotool does not wait for it.
bool PressKeysSlowly(const std::string& key, int times = 1)
{
    for (int i = 0; i < times; ++i)
    {
        if (!PressKeys(key))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return true;
}

TEST(Program, OffersAnAdapterPluggedInWhileItRunsAndProgramsTheDeviceOnIt)
{
    const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
    if (!refusal.empty())
        GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;

    // Two adapters, /dev/ttyUSB0 and /dev/ttyUSB1; only the first is in the table at start,
    // and was the port used last time.
    PtyDevice first;
    PtyDevice second;
    // The program is another process: the fixture holding a port would make it busy.
    first.ReleaseSlave();
    second.ReleaseSlave();
    FakePortTable table;
    table.AddPort("ttyUSB0", "ftdi_sio").AddVirtual("tty5");
    const TempDir config("tarvex-e2e");
    const std::string settings = config.Path() + "/Tarvex Controls.conf";
    std::ofstream(settings) << "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\nThreshold=250\n";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        ::execl(TARVEX_PRIVATE_DEV_SCRIPT, TARVEX_PRIVATE_DEV_SCRIPT, table.Root().c_str(),
                first.SlavePath().c_str(), second.SlavePath().c_str(), TARVEX_PROGRAM,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    StartedChild program(pid);

    const std::string window = WaitForWindow("^Tarvex - Accelerometer$", pid, seconds(30));
    ASSERT_FALSE(window.empty()) << (HasEnded(pid) ? "the program ended before its window appeared"
                                                   : "the main window did not appear within 30 s");
    ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + window, seconds(10)));
    ASSERT_TRUE(WaitForVisibleWindows(pid, [](int n) { return n == 1; }));

    // "Program" has the focus; four steps back lies the port selector, past the threshold
    // field, the sensitivity and "Send Zero Command".
    ASSERT_TRUE(PressKeysSlowly("shift+Tab", 4));

    // The second adapter is plugged in; Alt+Down opens the list, which now offers it.
    table.AddPort("ttyUSB1", "ftdi_sio");
    PortList listed;
    ListSerialPorts(listed, table.Root());
    const auto added = std::find_if(listed.begin(), listed.end(),
                                    [](const PortEntry& e) { return e.name == "/dev/ttyUSB1"; });
    ASSERT_NE(added, listed.end());
    ASSERT_TRUE(PressKeysSlowly("alt+Down"));
    ASSERT_TRUE(WaitForVisibleWindows(pid, [](int n) { return n > 1; })) << "the list did not open";

    // Home, then down to the new adapter; Return chooses it and closes the list.
    ASSERT_TRUE(PressKeysSlowly("Home"));
    ASSERT_TRUE(PressKeysSlowly("Down", static_cast<int>(added - listed.begin())));
    ASSERT_TRUE(PressKeysSlowly("Return"));
    ASSERT_TRUE(WaitForVisibleWindows(pid, [](int n) { return n == 1; }))
        << "the list did not close";

    // Forward again to "Program", and press it.
    ASSERT_TRUE(PressKeysSlowly("Tab", 4));
    ASSERT_TRUE(PressKeysSlowly("Return"));
    ASSERT_TRUE(second.WaitForReceived(5, seconds(10))) << "nothing came on the new adapter";
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), second.ReceivedBytes());

    // Tab moves on to "Exit", which stores the new port.
    ASSERT_TRUE(PressKeysSlowly("Tab"));
    ASSERT_TRUE(PressKeysSlowly("Return"));
    const std::optional<int> status = program.Wait(seconds(30));
    if (!status)
        FAIL() << "the program did not end within 30 s of Exit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_NE(std::string::npos, ReadFile(settings).find("Comport=/dev/ttyUSB1"))
        << ReadFile(settings);
    EXPECT_EQ(0u, first.ReceivedCount()) << "bytes on the first adapter";
    EXPECT_EQ(5u, second.ReceivedCount()) << "bytes after the command";
}
} // namespace
