/*
 * Runs shell commands and watches child processes, mostly by polling against a steady-clock
 * deadline. The window search, the key presses and the mount probe go through RunShell, which
 * leaves its time limit to the timeout program, while WaitForExit polls waitpid itself and kills a
 * child that outlasts its time. HasEnded only peeks, so WaitForWindow can watch a child whose wait
 * status a later WaitForExit still collects.
 */
#include "support/OutOfProcess.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// The command as one argument of sh -c.
std::string Quoted(const std::string& text)
{
    // Inside single quotes only the quote itself is special to the shell, so each one closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

int RunShell(const std::string& command, std::chrono::seconds limit, std::string* output)
{
    // -k: a command that ignores the polite signal is killed soon after.
    const std::string line = "timeout -k 5 " + std::to_string(limit.count()) + " sh -c " +
                             Quoted(command) + (output ? " 2>&1" : "");
    // The redirection stands outside the quoted command, so messages of timeout itself are
    // captured too.
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    // Reads on even when nobody wants the output, since a full pipe would block the command.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        if (output)
            output->append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> WaitForExit(pid_t child, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;)
    {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 && errno != EINTR)
            return std::nullopt; // not ours, or already reaped
        // Checked after the look at the child, so even a zero timeout notices one that has already
        // ended.
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    // A killed process ends at once unless stuck in the kernel; even then this wait ends.
    const auto killDeadline = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(child, nullptr, WNOHANG) == 0 && Clock::now() < killDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::nullopt;
}

std::string ReadToEnd(int fd)
{
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // An interrupted read is repeated; another error ends the text as the end of file does,
        // with what came so far.
        if (got > 0)
            text.append(buffer.data(), static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return text;
    }
}

bool HasEnded(pid_t child)
{
    // waitid also returns 0 while the child still runs, so it is the si_pid, zero until then, that
    // tells.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

std::string WaitForWindow(const std::string& titleRegex, pid_t child,
                          std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && !HasEnded(child))
    {
        std::string found;
        RunShell("xdotool search --onlyvisible --name " + Quoted(titleRegex) + " | head -n 1",
                 std::chrono::seconds(10), &found);
        found = Trimmed(found);
        // Error output lands in the same string, so only a pure number is taken for an X id.
        if (!found.empty() && found.find_first_not_of("0123456789") == std::string::npos)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

bool PressKeys(const std::string& keys)
{
    // Left unquoted so that the shell splits "Tab Return" into two arguments.
    return RunShell("xdotool key " + keys, std::chrono::seconds(10)) == 0;
}

std::string FakePortsRefusal(const std::string& script)
{
    std::string output;
    const int status = RunShell(Quoted(script) + " --probe", std::chrono::seconds(30), &output);
    if (status == 0)
        return {};
    output = Trimmed(output);
    if (status == 124)
        return "the probe of the private mount namespace did not end in 30 s";
    return output.empty()
               ? "the private mount namespace was refused (status " + std::to_string(status) + ")"
               : output;
}

StartedChild::~StartedChild()
{
    if (m_pid > 0)
    {
        ::kill(m_pid, SIGTERM);
        WaitForExit(m_pid, std::chrono::seconds(5));
    }
}

std::optional<int> StartedChild::Wait(std::chrono::milliseconds timeout)
{
    const std::optional<int> status = WaitForExit(m_pid, timeout);
    // Cleared whatever the result, so that the destructor does not signal a number the kernel may
    // have given to another process.
    m_pid = -1;
    return status;
}
