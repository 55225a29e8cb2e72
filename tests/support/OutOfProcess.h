#pragma once

// For tests that run the built program as a user would, in a process of its own: every wait
// here has a bound, so such a test can fail but never hang.

#include <chrono>
#include <optional>
#include <string>

#include <sys/types.h>

// Runs a shell command, ended by `timeout` after limit (status 124 then). Returns its exit
// status; its standard output and error go to output when given.
int RunShell(const std::string& command, std::chrono::seconds limit, std::string* output = nullptr);

// Waits up to timeout for the child to end and returns its wait status. When the time runs
// out the child is killed and reaped, and the result is empty.
std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds timeout);

// Everything a pipe brings until all its writers have closed it (a child that has ended).
std::string ReadToEnd(int fd);

// Whether the child has ended, without reaping it.
bool HasEnded(pid_t child);

// Waits up to timeout for a visible window whose title matches the regular expression;
// gives up early when the child that should show it has ended. Its X id, or "".
std::string WaitForWindow(const std::string& titleRegex, pid_t child,
                          std::chrono::milliseconds timeout);

// Presses keys in the focused window, as xdotool names them ("Return", "shift+Tab alt+Down");
// false when xdotool failed or hung.
bool PressKeys(const std::string& keys);

// Asks run-with-fake-ports.sh whether this machine grants the private mount namespace it
// needs: "" when it does, else the reason (not root, refused, / not a mount point, ...).
std::string FakePortsRefusal(const std::string& script);

// A child process that the test started: ended (SIGTERM, then SIGKILL) and reaped if the test
// leaves before it ended by itself, so that no test leaves it running.
class StartedChild
{
public:
    explicit StartedChild(pid_t pid) : m_pid(pid) {}
    ~StartedChild();
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    pid_t Pid() const { return m_pid; }
    // The wait status once it ended by itself within the time, else empty (and it is killed).
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    pid_t m_pid;
};
