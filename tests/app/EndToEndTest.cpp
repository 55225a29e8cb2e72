// The built program, started as a user starts it, discovering its port through the system's
// table of serial ports and driven by real key presses.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/PtyDevice.h"

namespace
{
std::string MakeTempDir()
{
    char pattern[] = "/tmp/tarvex-e2e-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

TEST(Program, DiscoversItsPortAndProgramsTheDeviceFromTheKeyboard)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to lay a fake port table over /sys/class/tty in a private "
                        "mount namespace";

    PtyDevice device;
    const std::string dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());

    // A table with one USB adapter and a virtual console, as the kernel lays them out.
    ASSERT_EQ(0, Shell("mkdir -p '" + dir + "/table/ttyUSB0' '" + dir + "/table/tty5' '" + dir +
                       "/devices/usb0' '" + dir + "/drivers/ftdi_sio' '" + dir + "/config'"));
    ASSERT_EQ(0, symlink((dir + "/devices/usb0").c_str(), (dir + "/table/ttyUSB0/device").c_str()));
    ASSERT_EQ(0,
              symlink((dir + "/drivers/ftdi_sio").c_str(), (dir + "/devices/usb0/driver").c_str()));
    const std::string settings = dir + "/config/Tarvex Controls.conf";
    std::ofstream(settings) << "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\nThreshold=250\n";

    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0)
    {
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        execl(TARVEX_PRIVATE_DEV_SCRIPT, TARVEX_PRIVATE_DEV_SCRIPT, (dir + "/table").c_str(),
              device.SlavePath().c_str(), TARVEX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    // The window maps; "Program" has the focus, so Return presses it.
    const std::string window =
        "$(xdotool search --sync --onlyvisible --name '^Tarvex - Accelerometer$' | head -n 1)";
    const int found = Shell("timeout 30 sh -c \"xdotool windowfocus --sync " + window + "\"");
    if (found != 0)
    {
        int status = 0;
        kill(program, SIGTERM);
        waitpid(program, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 99)
            GTEST_SKIP() << "this machine allows no private mount namespace";
        FAIL() << "the main window did not appear";
    }
    ASSERT_EQ(0, Shell("xdotool key Return"));
    ASSERT_TRUE(device.WaitForReceived(5, std::chrono::seconds(10)));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());

    // Tab moves on to "Exit", which stores the settings and ends the program.
    ASSERT_EQ(0, Shell("sleep 0.2 && xdotool key Tab && sleep 0.2 && xdotool key Return"));
    int status = 0;
    ASSERT_EQ(program, waitpid(program, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
    const std::string stored = ReadFile(settings);
    EXPECT_NE(std::string::npos, stored.find("Comport=/dev/ttyUSB0")) << stored;
    EXPECT_EQ(5u, device.ReceivedCount()) << "bytes after the command";

    Shell("rm -rf '" + dir + "'");
}
} // namespace
