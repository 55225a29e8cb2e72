#pragma once

// The Linux side of the Windows tests: Wine programs started and watched with a time limit, and
// a COM port of the Wine prefix played by a pseudo-terminal that this process holds. Used inside
// tests/windows/wine-session.sh, which sets WINEPREFIX and DISPLAY.
//
//   TakeOwnSession();                    // first thing in main: we hold the ports' terminals
//   ComPortOnPty port("COM5");           // COM5 of the prefix is now the pty's slave
//   ChildProcess probe({"wine", probePath, "open", "COM5"}, ChildProcess::kCaptureOutput);
//   probe.ReadLine(deadline);            // one line of its output, or nothing at the deadline
//   port.Device().ReceivedBytes();       // what the Windows side wrote

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/PtyDevice.h"

using Clock = std::chrono::steady_clock;

// Makes this process lead a session of its own (forking once if it leads a process group and so
// cannot), ignoring SIGHUP. A pseudo-terminal that is the controlling terminal of no session
// becomes the wineserver's when it opens the slave, and the wineserver then floods the output
// with the hang-up when the master closes; ComPortOnPty gives each port's terminal to us instead.
void TakeOwnSession();

// Why the Windows tests cannot run here, or empty when they can: they need the Wine session's
// prefix and display.
std::string WineSessionMissing();

// A program started with a time limit on everything that waits for it. Its standard input is
// a pipe (kWithInput) or /dev/null; its standard output a pipe (kCaptureOutput); what else it
// prints reaches our standard error once it has ended. Destroying it kills the program if it
// still runs.
class ChildProcess
{
public:
    enum Flags
    {
        kCaptureOutput = 1,
        kWithInput = 2
    };

    explicit ChildProcess(const std::vector<std::string>& argv, int flags = kCaptureOutput);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its line end; nothing at the end of the output or at the
    // deadline.
    std::optional<std::string> ReadLine(Clock::time_point deadline);
    // Every line up to the end of the output or the deadline.
    std::vector<std::string> ReadLines(Clock::time_point deadline);
    void WriteLine(const std::string& line);

    // The exit status, or nothing when the program was still running at the deadline (it is
    // then killed) or ended by a signal.
    std::optional<int> Wait(Clock::time_point deadline);
    bool Exited();

private:
    void Reap(bool block);
    void CopyLog();

    pid_t m_pid = -1;
    int m_log = -1;
    off_t m_logCopied = 0;
    int m_output = -1;
    int m_input = -1;
    std::string m_pending;
    bool m_outputEnded = false;
    bool m_reaped = false;
    int m_status = 0;
};

// A command run to its end: its exit status (nothing on time-out) and its output lines.
struct CommandResult
{
    std::optional<int> status;
    std::vector<std::string> lines;
};
CommandResult RunCommand(const std::vector<std::string>& argv,
                         std::chrono::seconds limit = std::chrono::seconds(60));

// COM<n> of the Wine prefix behind a fresh pseudo-terminal: a dosdevices link to the slave,
// which Wine follows at the next open, no restart needed. The terminal is this process's
// controlling terminal (see TakeOwnSession) while the object lives. The link that was there
// before comes back afterwards. Throws std::runtime_error when the port cannot be set up.
class ComPortOnPty
{
public:
    explicit ComPortOnPty(const std::string& portName);
    ~ComPortOnPty();
    ComPortOnPty(const ComPortOnPty&) = delete;
    ComPortOnPty& operator=(const ComPortOnPty&) = delete;

    PtyDevice& Device() { return m_device; }

private:
    bool HoldInChild();

    PtyDevice m_device;
    int m_terminal = -1;
    pid_t m_holder = -1; // the child whose session the terminal is, for a second port
    std::string m_link;
    std::string m_previousTarget;
};

// The dosdevices link through which Wine finds a port, such as $WINEPREFIX/dosdevices/com5.
std::string DosDeviceLink(const std::string& portName);

// Key presses through the X server's XTEST extension, each timed to the moment the server has
// taken it in (a run of xdotool takes 40 to 90 ms, which hides when the key went down). The
// extension's library comes with xdotool; its headers are not needed for one call.
class Keyboard
{
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Whether the display and the XTEST library are there.
    bool Usable() const { return m_fakeKey && m_display; }

    // Presses and releases the key named as X names it ("Return", "Tab"), while holding another
    // ("Shift_L") if one is named; returns the time by which the press had certainly reached
    // the server.
    Clock::time_point Press(const char* keyName, const char* heldKeyName = nullptr);

private:
    void* m_library = nullptr;
    void* m_fakeKey = nullptr;
    void* m_display = nullptr;
};
