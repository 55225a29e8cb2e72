// Console control events reach a console program on a thread of their own. Ctrl-C and
// Ctrl-Break are only noted: the handler wakes the wait and says it has handled them, so the
// process goes on. Closing the console window is different: Windows ends the process as soon as
// the handler returns, or after its own limit of about 5 s. So the handler notes it, wakes the
// wait, and holds the system back until the watch ends with the command whole; the main thread
// then exits 129 itself.

#include "cli/Interrupts.h"

#include <windows.h>

namespace
{
// Well inside the system's limit, so that the process ends by its own exit, not by force.
constexpr DWORD kCloseHoldMs = 4500;

// Made once, for the process's life: the handler may still be waiting on them while a watch ends.
HANDLE g_interrupted = nullptr; // set by the handler
HANDLE g_whole = nullptr;       // set when the watch ends
volatile LONG g_status = 0;
const char* volatile g_name = "";

int ExitStatusOf(DWORD event, const char** name)
{
    switch (event)
    {
    case CTRL_C_EVENT:
        *name = "Ctrl-C";
        return kExitInterrupted;
    case CTRL_BREAK_EVENT:
        *name = "Ctrl-Break";
        return kExitInterrupted;
    case CTRL_CLOSE_EVENT:
        *name = "console closed";
        return kExitConsoleClosed;
    default: // logging off, shutting down: the system's way
        *name = "";
        return 0;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const char* name = "";
    const int status = ExitStatusOf(event, &name);
    if (status == 0)
        return FALSE;
    // The first one counts; its name is there before its status.
    if (g_status == 0)
        g_name = name;
    InterlockedCompareExchange(&g_status, status, 0);
    SetEvent(g_interrupted);
    if (event == CTRL_CLOSE_EVENT)
        WaitForSingleObject(g_whole, kCloseHoldMs);
    return TRUE;
}
} // namespace

InterruptWatch::InterruptWatch()
{
    if (!g_interrupted)
    {
        g_interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_whole = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ResetEvent(g_interrupted);
    ResetEvent(g_whole);
    g_status = 0;
    g_name = "";
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    SetEvent(g_whole);
}

int InterruptWatch::Wait(unsigned long ms)
{
    if (g_interrupted)
        WaitForSingleObject(g_interrupted, ms);
    m_status = static_cast<int>(g_status);
    m_name = g_name;
    return m_status;
}

int InterruptWatch::Pending()
{
    return Wait(0);
}

int CallConsoleHandlerForTests(unsigned long event)
{
    return OnConsoleEvent(event);
}
