#pragma once

// Ctrl-C, SIGTERM, a hang-up and SIGQUIT (Ctrl-C and Ctrl-Break on Windows) held back for the
// length of one operation, so that the operation decides when they count: before the first
// byte they stop it at once, after it they wait until the command is whole. A signal that the
// program was started ignoring (nohup) stays ignored.

constexpr int kExitHangUp = 129;      // SIGHUP
constexpr int kExitInterrupted = 130; // Ctrl-C, SIGINT
constexpr int kExitQuit = 131;        // SIGQUIT
constexpr int kExitTerminated = 143;  // SIGTERM

class InterruptWatch
{
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Waits ms, or less when an interruption comes: then its exit status, else 0.
    int Wait(unsigned long ms);
    // The exit status of an interruption that has come, or 0.
    int Pending();
    // The name of what interrupted, for messages: "SIGINT", "Ctrl-C", ...
    const char* Name() const { return m_name; }

private:
    const char* m_name = "";
    int m_status = 0;
};

// The exit status and name of a console control event (Windows), 0 for one not handled.
int ConsoleEventExitStatus(unsigned long event, const char** name);
