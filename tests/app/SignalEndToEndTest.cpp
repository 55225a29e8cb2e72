// The built program sent SIGTERM or a hang-up while it waits for the user: with nothing to
// wake it but the signal it ends as its close box ends it, storing nothing; over a box or the
// open port list it waits until that is answered. Run under Xvfb and under Weston; what needs
// keys pressed (xdotool) runs under X only.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "FakePortTable.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Signal
{
    int number;
    const char* name;
};
const Signal kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

const std::string kStoredPort = "[5871]\nComport=/dev/ttyUSB0\nSensitivity=1\nThreshold=250\n";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Whether the process has its own handler for the signal (/proc/PID/status, SigCgt).
bool Catches(pid_t pid, int signal)
{
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
    {
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::strtoull(line.c_str() + 7, nullptr, 16) >> (signal - 1) & 1U) != 0;
    }
    return false;
}

// The program with one adapter in a fake table of ports (/dev/ttyUSB0, a pseudo-terminal) and
// the given settings in a fresh home.
class Window
{
public:
    explicit Window(const std::string& stored) : m_config("tarvex-e2e-idle")
    {
        m_device.ReleaseSlave();
        m_table.AddPort("ttyUSB0", "ftdi_sio");
        m_settings = m_config.Path() + "/Tarvex Controls.conf";
        std::ofstream(m_settings) << stored;
        m_stored = stored;
        ::stat(m_settings.c_str(), &m_before);

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
            ::execl(TARVEX_PRIVATE_DEV_SCRIPT, TARVEX_PRIVATE_DEV_SCRIPT, m_table.Root().c_str(),
                    m_device.SlavePath().c_str(), TARVEX_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0)
            m_program = std::make_unique<StartedChild>(pid);
    }

    pid_t Pid() const { return m_program ? m_program->Pid() : -1; }

    // Up and waiting for the user: its main window mapped (seen through X where there is
    // one), its handlers in place, and a moment to settle.
    ::testing::AssertionResult Idle(std::string* window = nullptr) const
    {
        if (!m_program)
            return ::testing::AssertionFailure() << "fork failed";
        if (std::getenv("DISPLAY") != nullptr)
        {
            const std::string found = WaitForWindow("^Tarvex - Accelerometer$", Pid(), seconds(30));
            if (found.empty())
                return ::testing::AssertionFailure() << "the main window did not appear";
            if (window != nullptr)
                *window = found;
        }
        const auto deadline = std::chrono::steady_clock::now() + seconds(30);
        while (!(Catches(Pid(), SIGTERM) && Catches(Pid(), SIGHUP)))
        {
            if (HasEnded(Pid()) || std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "no handler for SIGTERM and SIGHUP";
            std::this_thread::sleep_for(milliseconds(50));
        }
        std::this_thread::sleep_for(seconds(1));
        return ::testing::AssertionSuccess();
    }

    std::optional<int> Wait(milliseconds limit) { return m_program->Wait(limit); }

    // Neither written nor replaced: a save puts a new file in its place (the inode tells).
    ::testing::AssertionResult SettingsUntouched() const
    {
        struct stat after
        {
        };
        if (::stat(m_settings.c_str(), &after) != 0 || ReadFile(m_settings) != m_stored ||
            after.st_ino != m_before.st_ino || after.st_mtim.tv_nsec != m_before.st_mtim.tv_nsec)
            return ::testing::AssertionFailure()
                   << "the settings were stored: " << ReadFile(m_settings);
        return ::testing::AssertionSuccess();
    }

    std::size_t BytesSent() const { return m_device.ReceivedCount(); }

private:
    PtyDevice m_device;
    FakePortTable m_table;
    TempDir m_config;
    std::string m_settings;
    std::string m_stored;
    struct stat m_before
    {
    };
    std::unique_ptr<StartedChild> m_program;
};

// Ended by itself, as the close box ends it: status 0.
::testing::AssertionResult EndedAsByTheCloseBox(const std::optional<int>& status)
{
    if (!status)
        return ::testing::AssertionFailure() << "it did not end";
    if (WIFSIGNALED(*status))
        return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(*status);
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return ::testing::AssertionFailure() << "exit status " << *status;
    return ::testing::AssertionSuccess();
}

#define SKIP_WITHOUT_FAKE_PORTS()                                                                  \
    do                                                                                             \
    {                                                                                              \
        const std::string refusal = FakePortsRefusal(TARVEX_PRIVATE_DEV_SCRIPT);                   \
        if (!refusal.empty())                                                                      \
            GTEST_SKIP() << "no private mount namespace for a fake port table here: " << refusal;  \
    } while (false)

TEST(Program, EndsOnSIGTERMOrAHangUpWhileIdleWithNoInputAndStoresNothing)
{
    SKIP_WITHOUT_FAKE_PORTS();
    for (const Signal& signal : kSignals)
    {
        Window window(kStoredPort);
        ASSERT_TRUE(window.Idle()) << signal.name;
        // Nothing else reaches it: no key, no pointer, no other window.
        ASSERT_EQ(0, ::kill(window.Pid(), signal.number));
        EXPECT_TRUE(EndedAsByTheCloseBox(window.Wait(seconds(5))))
            << signal.name << ": within 5 s of the signal";
        EXPECT_TRUE(window.SettingsUntouched()) << signal.name;
        EXPECT_EQ(0u, window.BytesSent()) << signal.name;
    }
}

// Brings up what covers the main window: "Program" has the focus when it starts.
struct Cover
{
    const char* what;
    const char* stored; // settings
    const char* open;   // keys that open it
    const char* answer; // the key that answers it
    bool focused;       // whether it has to be given the focus first (a list grabs it)
};
const Cover kCovers[] = {
    // No port chosen: Program shows the box "Please select a comport before programming.".
    {"the box of Program without a port", "[5871]\nSensitivity=1\nThreshold=250\n", "Return",
     "Return", true},
    // Four steps back lies the port selector; Alt+Down opens its list, Escape closes it.
    {"the open port list", nullptr, "shift+Tab shift+Tab shift+Tab shift+Tab alt+Down", "Escape",
     false},
};

// The program's mapped windows other than its main one: a box, an open list.
std::vector<std::string> OtherWindows(pid_t program, const std::string& main)
{
    std::string ids;
    RunShell("xdotool search --onlyvisible --pid " + std::to_string(program), seconds(10), &ids);
    std::istringstream lines(ids);
    std::vector<std::string> others;
    for (std::string id; std::getline(lines, id);)
    {
        if (!id.empty() && id != main)
            others.push_back(id);
    }
    return others;
}

// The first window that opened over the main one, or "" when none did within 10 s.
std::string WaitForOtherWindow(pid_t program, const std::string& main)
{
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::vector<std::string> others = OtherWindows(program, main);
        if (!others.empty())
            return others.front();
        std::this_thread::sleep_for(milliseconds(50));
    }
    return {};
}

TEST(Program, ASignalOverABoxOrTheOpenPortListEndsTheProgramOnlyOnceItIsAnswered)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "keys are pressed through X (xdotool), and there is no X display here";
    SKIP_WITHOUT_FAKE_PORTS();
    for (const Cover& cover : kCovers)
    {
        for (const Signal& signal : kSignals)
        {
            const std::string what = std::string(cover.what) + ", " + signal.name;
            Window window(cover.stored ? cover.stored : kStoredPort);
            std::string main;
            ASSERT_TRUE(window.Idle(&main)) << what;
            ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + main, seconds(10))) << what;
            ASSERT_TRUE(PressKeys(cover.open)) << what;
            const std::string over = WaitForOtherWindow(window.Pid(), main);
            ASSERT_FALSE(over.empty()) << what << ": it did not open";

            ASSERT_EQ(0, ::kill(window.Pid(), signal.number));
            // Longer than an idle window takes to end.
            std::this_thread::sleep_for(seconds(2));
            ASSERT_FALSE(HasEnded(window.Pid())) << what << ": it ended under it";
            if (cover.focused)
            {
                ASSERT_EQ(0, RunShell("xdotool windowfocus --sync " + over, seconds(10))) << what;
            }
            ASSERT_TRUE(PressKeys(cover.answer)) << what;
            EXPECT_TRUE(EndedAsByTheCloseBox(window.Wait(seconds(10))))
                << what << ": within 10 s of the answer";
            EXPECT_TRUE(window.SettingsUntouched()) << what;
            EXPECT_EQ(0u, window.BytesSent()) << what;
        }
    }
}
} // namespace
