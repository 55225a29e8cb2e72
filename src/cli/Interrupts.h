#pragma once

// Ctrl-C, SIGTERM, a hang-up and SIGQUIT (Ctrl-C, Ctrl-Break and the closing of the console
// window on Windows) held back for the length of one operation, so that the operation decides
// when they count: before the first byte they stop it at once, after it they wait until the
// command is whole. A signal that the program was started ignoring (nohup) stays ignored.

#include "cli/ExitStatus.h"

class InterruptWatch
{
public:
    InterruptWatch();
    // The operation is over and its command whole (or never begun): a closed console, held
    // until now, lets the process end.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Waits ms, or less when an interruption comes: then its exit status, else 0.
    int Wait(unsigned long ms);
    // The exit status of an interruption that has come, or 0.
    int Pending();
    // The name of what interrupted, for messages: "SIGINT", "Ctrl-C", "console closed", ...
    const char* Name() const { return m_name; }

private:
    const char* m_name = "";
    int m_status = 0;
};

// For the tests: calls the console control handler that a live InterruptWatch has given the
// system, as the system calls it on a thread of its own, and returns what it answered (non-zero:
// handled). Windows only; elsewhere 0.
int CallConsoleHandlerForTests(unsigned long event);
