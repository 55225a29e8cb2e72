// Ctrl-C and Ctrl-Break reach a console program on a thread of their own: the handler only
// notes them and wakes the wait, and says it has handled them, so the process is not ended.

#include "cli/Interrupts.h"

#include <windows.h>

namespace
{
HANDLE g_event = nullptr;
volatile LONG g_status = 0;
const char* volatile g_name = "";

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const char* name = "";
    const int status = ConsoleEventExitStatus(event, &name);
    if (status == 0)
        return FALSE; // closing the console, logging off: the system's way
    g_name = name;
    InterlockedCompareExchange(&g_status, status, 0);
    SetEvent(g_event);
    return TRUE;
}
} // namespace

int ConsoleEventExitStatus(unsigned long event, const char** name)
{
    switch (event)
    {
    case CTRL_C_EVENT:
        *name = "Ctrl-C";
        return kExitInterrupted;
    case CTRL_BREAK_EVENT:
        *name = "Ctrl-Break";
        return kExitInterrupted;
    default:
        *name = "";
        return 0;
    }
}

InterruptWatch::InterruptWatch()
{
    g_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    CloseHandle(g_event);
    g_event = nullptr;
}

int InterruptWatch::Wait(unsigned long ms)
{
    if (g_event)
        WaitForSingleObject(g_event, ms);
    m_status = static_cast<int>(g_status);
    m_name = g_name;
    return m_status;
}

int InterruptWatch::Pending()
{
    return Wait(0);
}
