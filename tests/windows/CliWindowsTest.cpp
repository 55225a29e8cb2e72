// tarvex-cli's Windows parts that Wine cannot drive: console control events (Wine delivers
// none to a program run this way) and a port held by another program (Wine's serial driver
// does not refuse a second opener), checked through the code that maps them.

#include <windows.h>

#include <gtest/gtest.h>

#include "cli/CliRun.h"
#include "cli/Interrupts.h"

TEST(CliWindows, CtrlCAndCtrlBreakExit130AndTheRestAreTheSystems)
{
    struct Case
    {
        DWORD event;
        int status;
        const char* name;
    };
    const Case cases[] = {
        {CTRL_C_EVENT, 130, "Ctrl-C"},
        {CTRL_BREAK_EVENT, 130, "Ctrl-Break"},
        {CTRL_CLOSE_EVENT, 0, ""},
        {CTRL_LOGOFF_EVENT, 0, ""},
        {CTRL_SHUTDOWN_EVENT, 0, ""},
    };
    for (const Case& c : cases)
    {
        const char* name = nullptr;
        EXPECT_EQ(c.status, ConsoleEventExitStatus(c.event, &name)) << c.event;
        EXPECT_STREQ(c.name, name) << c.event;
    }
}

TEST(CliWindows, ABusyPortExitsFive)
{
    EXPECT_EQ(5, ExitStatusFor(PortFailureKind::Busy));
    EXPECT_EQ(4, ExitStatusFor(PortFailureKind::PermissionDenied));
}

TEST(CliWindows, TheWaitRunsItsTimeWhenNothingInterrupts)
{
    InterruptWatch watch;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, watch.Wait(100));
    EXPECT_GE(GetTickCount64() - start, 90u); // the tick's own resolution aside
    EXPECT_EQ(0, watch.Pending());
}
