#pragma once

// Ctrl-C, SIGTERM, a hang-up and SIGQUIT (Ctrl-C, Ctrl-Break and the closing of the console
// window on Windows) held back for the length of one operation, so that the operation decides
// when they count: before the first byte they stop it at once, after it they wait until the
// command is whole. A signal that the program was started ignoring (nohup) stays ignored.

#include "cli/ExitStatus.h"

// Where a wait learns of an interruption: the process's own watch, or, for one port's run among
// several, what the watch on the main thread passes on.
class InterruptSource
{
public:
    virtual ~InterruptSource() = default;
    // Waits ms, or less when an interruption comes: then its exit status, else 0.
    virtual int Wait(unsigned long ms) = 0;
    // The name of what interrupted, for messages.
    virtual const char* Name() const = 0;
};

class InterruptWatch : public InterruptSource
{
public:
    InterruptWatch();
    // The operation is over and its command whole (or never begun): a closed console, held
    // until now, lets the process end.
    ~InterruptWatch() override;
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Waits ms, or less when an interruption comes: then its exit status, else 0.
    int Wait(unsigned long ms) override;
    // The exit status of an interruption that has come, or 0.
    int Pending();
    // The name of what interrupted, for messages: "SIGINT", "Ctrl-C", "console closed", ...
    const char* Name() const override { return m_name; }

private:
    const char* m_name = "";
    int m_status = 0;
};

// For the tests: calls the console control handler that a live InterruptWatch has given the
// system, as the system calls it on a thread of its own, and returns what it answered (non-zero:
// handled). Windows only; elsewhere 0.
int CallConsoleHandlerForTests(unsigned long event);
