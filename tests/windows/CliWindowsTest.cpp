// tarvex-cli's Windows parts that Wine does not drive from outside: console control events (Wine
// delivers none to a program run this way), called here as the system calls them, and a console
// written through the program's streams and read back.

#include <windows.h>

#include <atomic>
#include <memory>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cli/Interrupts.h"
#include "cli/StandardStreams.h"

namespace
{
// Bounds a wait for the handler's thread; the handler's own hold is shorter.
constexpr ULONGLONG kHandlerLimitMs = 30000;

// Calls the watch's console handler on a thread of its own, as the system does.
class SystemCall
{
public:
    explicit SystemCall(DWORD event)
        : m_thread(
              [this, event]
              {
                  m_answer = CallConsoleHandlerForTests(event);
                  m_returned = true;
              })
    {
    }
    ~SystemCall() { m_thread.join(); }
    SystemCall(const SystemCall&) = delete;
    SystemCall& operator=(const SystemCall&) = delete;

    bool Returned() const { return m_returned; }
    int Answer() const { return m_answer; }
    // Waits for the handler to return, up to kHandlerLimitMs.
    bool WaitReturned() const
    {
        const ULONGLONG start = GetTickCount64();
        while (!m_returned && GetTickCount64() - start < kHandlerLimitMs)
            Sleep(10);
        return m_returned;
    }

private:
    std::atomic<bool> m_returned{false};
    std::atomic<int> m_answer{-1};
    std::thread m_thread;
};
} // namespace

TEST(CliWindows, ConsoleEventsEndTheOperationAndClosingTheConsoleWaitsForTheWholeCommand)
{
    struct Case
    {
        DWORD event;
        int status; // what the watch then says; 0: left to the system
        const char* name;
        bool holds; // the handler returns only once the watch has ended
    };
    const Case cases[] = {
        {CTRL_C_EVENT, 130, "Ctrl-C", false},
        {CTRL_BREAK_EVENT, 130, "Ctrl-Break", false},
        {CTRL_CLOSE_EVENT, 129, "console closed", true},
        {CTRL_LOGOFF_EVENT, 0, "", false},
        {CTRL_SHUTDOWN_EVENT, 0, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name[0] ? c.name : "logoff or shutdown");
        auto watch = std::make_unique<InterruptWatch>();
        SystemCall call(c.event);
        if (c.status != 0)
        {
            EXPECT_EQ(c.status, watch->Wait(static_cast<unsigned long>(kHandlerLimitMs)))
                << "the wait was not woken";
        }
        if (c.holds)
        {
            // The command goes on being written meanwhile; the system must not end the process.
            Sleep(300);
            EXPECT_FALSE(call.Returned()) << "the handler let the system end the process";
            EXPECT_EQ(c.status, watch->Pending());
            EXPECT_STREQ(c.name, watch->Name());
            watch.reset(); // the command is whole
        }
        ASSERT_TRUE(call.WaitReturned()) << "the handler never returned";
        EXPECT_EQ(c.status != 0, call.Answer() != 0);
        if (watch)
        {
            EXPECT_EQ(c.status, watch->Pending());
            EXPECT_STREQ(c.name, watch->Name());
        }
    }
}

TEST(CliWindows, TheWaitRunsItsTimeWhenNothingInterrupts)
{
    InterruptWatch watch;
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, watch.Wait(100));
    EXPECT_GE(GetTickCount64() - start, 90u); // the tick's own resolution aside
    EXPECT_EQ(0, watch.Pending());
}

// Text that no single-byte code page holds shows on a console as the characters it is, a
// character split between two writes included, and the console's code page stays the user's.
TEST(CliWindows, TheConsoleShowsOurUtf8AsItsCharacters)
{
    const HANDLE previousOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE previousError = GetStdHandle(STD_ERROR_HANDLE);
    // A console of the test's own: Wine gives a program started this way a console without a
    // screen, and one made anew needs the display.
    FreeConsole();
    const HANDLE screen = AllocConsole()
                              ? CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr)
                              : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleMode(screen, &mode))
    {
        SetStdHandle(STD_OUTPUT_HANDLE, previousOutput);
        SetStdHandle(STD_ERROR_HANDLE, previousError);
        GTEST_SKIP() << "no console to write to (error " << GetLastError()
                     << "): Wine's console needs a display";
    }
    const UINT codePage = GetConsoleOutputCP();
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    SetStdHandle(STD_ERROR_HANDLE, screen);
    {
        const Utf8StandardStreams streams;
        // "端口 COM5: Grüße ✓ 😀" with 端 cut after its second byte.
        std::cout << "\xE7\xAB" << std::flush;
        std::cout << "\xAF\xE5\x8F\xA3 COM5: Gr\xC3\xBC\xC3\x9F\x65" << std::flush;
        std::cerr << " \xE2\x9C\x93 \xF0\x9F\x98\x80";
    }
    SetStdHandle(STD_OUTPUT_HANDLE, previousOutput);
    SetStdHandle(STD_ERROR_HANDLE, previousError);

    const std::wstring expected = L"\u7AEF\u53E3 COM5: Gr\u00FC\u00DFe \u2713 \U0001F600";
    std::wstring shown(expected.size(), L'\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, &shown[0], static_cast<DWORD>(shown.size()),
                                            COORD{0, 0}, &read))
        << "error " << GetLastError();
    shown.resize(read);
    EXPECT_EQ(expected, shown);
    EXPECT_EQ(codePage, GetConsoleOutputCP());
    CloseHandle(screen);
}
