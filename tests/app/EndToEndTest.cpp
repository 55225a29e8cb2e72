// The built program, started as a user starts it, discovering its port through the system's
// table of serial ports and driven by real key presses.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(Program, DiscoversItsPortAndProgramsTheDeviceFromTheKeyboard)
{
    // The program must find /dev/ttyUSB0 through a fake table laid over /sys/class/tty.
    const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
    if (!refusal.empty())
        GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;

    PtyDevice device;
    // The program is another process: the fixture holding the port would make it busy.
    device.ReleaseSlave();
    const TempDir dir("tarvex-e2e");
    namespace fs = std::filesystem;

    // A table with one USB adapter and a virtual console, as the kernel lays them out.
    for (const char* sub :
         {"/table/ttyUSB0", "/table/tty5", "/devices/usb0", "/drivers/ftdi_sio", "/config"})
        fs::create_directories(dir.Path() + sub);
    fs::create_directory_symlink(dir.Path() + "/devices/usb0",
                                 dir.Path() + "/table/ttyUSB0/device");
    fs::create_directory_symlink(dir.Path() + "/drivers/ftdi_sio",
                                 dir.Path() + "/devices/usb0/driver");
    const std::string settings = dir.Path() + "/config/Tarvex Controls.conf";
    std::ofstream(settings) << "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\nThreshold=250\n";

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
        ::execl(TARVEX_PRIVATE_DEV_SCRIPT, TARVEX_PRIVATE_DEV_SCRIPT,
                (dir.Path() + "/table").c_str(), device.SlavePath().c_str(), TARVEX_PROGRAM,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    StartedChild program(pid);

    // The window maps; "Program" has the focus, so Return presses it.
    const std::string window = WaitForWindow("^Tarvex - Accelerometer$", pid, seconds(30));
    ASSERT_FALSE(window.empty()) << (HasEnded(pid) ? "the program ended before its window appeared"
                                                   : "the main window did not appear within 30 s");
    ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + window, seconds(10)));
    ASSERT_TRUE(PressKeys("Return"));
    ASSERT_TRUE(device.WaitForReceived(5, seconds(10)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());

    // Tab moves on to "Exit", which stores the settings and ends the program.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(PressKeys("Tab"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(PressKeys("Return"));
    const std::optional<int> status = program.Wait(seconds(30));
    if (!status)
        FAIL() << "the program did not end within 30 s of Exit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    const std::string stored = ReadFile(settings);
    EXPECT_NE(std::string::npos, stored.find("Comport=/dev/ttyUSB0")) << stored;
    EXPECT_EQ(5u, device.ReceivedCount()) << "bytes after the command";
}

// SIGTERM (a shutdown, kill) and a hang-up (the session ending) while the bytes go out: the
// command is finished first, then the program ends as its close box ends it, storing nothing.
TEST(Program, EndsOnSIGTERMOrAHangUpOnlyAfterTheCommandAndStoresNothing)
{
    const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);
    if (!refusal.empty())
        GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;
    namespace fs = std::filesystem;

    for (const auto& [signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}})
    {
        PtyDevice device;
        device.ReleaseSlave();
        const TempDir dir("tarvex-e2e-signal");
        for (const char* sub : {"/table/ttyUSB0", "/devices/usb0", "/drivers/ftdi_sio", "/config"})
            fs::create_directories(dir.Path() + sub);
        fs::create_directory_symlink(dir.Path() + "/devices/usb0",
                                     dir.Path() + "/table/ttyUSB0/device");
        fs::create_directory_symlink(dir.Path() + "/drivers/ftdi_sio",
                                     dir.Path() + "/devices/usb0/driver");
        // A save, even of the same values, puts a new file in its place (wxFileConfig renames a
        // temporary one): the inode tells.
        const std::string settings = dir.Path() + "/config/Tarvex Controls.conf";
        const std::string stored = "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\nThreshold=250\n";
        std::ofstream(settings) << stored;
        struct stat before
        {
        };
        ASSERT_EQ(0, ::stat(settings.c_str(), &before));

        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/config").c_str(), 1);
            ::execl(TARVEX_PRIVATE_DEV_SCRIPT, TARVEX_PRIVATE_DEV_SCRIPT,
                    (dir.Path() + "/table").c_str(), device.SlavePath().c_str(), TARVEX_PROGRAM,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        StartedChild program(pid);

        const std::string window = WaitForWindow("^Tarvex - Accelerometer$", pid, seconds(30));
        ASSERT_FALSE(window.empty()) << name << ": the main window did not appear";
        ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + window, seconds(10)));
        // "Program" has the focus.
        ASSERT_TRUE(PressKeys("Return"));
        ASSERT_TRUE(device.WaitForReceived(1, seconds(10))) << name << ": no byte came";
        ASSERT_EQ(0, ::kill(pid, signal));

        const std::optional<int> status = program.Wait(seconds(30));
        if (!status)
            FAIL() << name << ": the program did not end within 30 s";
        EXPECT_TRUE(WIFEXITED(*status))
            << name << ": ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        ASSERT_TRUE(device.WaitForReceived(5, seconds(5)))
            << name << ": " << device.ReceivedCount();
        EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}),
                  device.ReceivedBytes())
            << name;

        EXPECT_EQ(stored, ReadFile(settings)) << name;
        struct stat after
        {
        };
        ASSERT_EQ(0, ::stat(settings.c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino) << name << ": the settings file was replaced";
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << name;
        std::string listing;
        RunShell("ls -A '" + dir.Path() + "/config'", seconds(10), &listing);
        EXPECT_EQ("Tarvex Controls.conf\n", listing) << name;
    }
}
} // namespace
