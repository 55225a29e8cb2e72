// The watch over the signals that end tarvex-cli, in-process: each signal is sent from another
// thread at a known time, far inside the time the watch waits, so a slow machine changes when
// the wait ends, never what it returns.

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/Interrupts.h"

namespace
{
using std::chrono::milliseconds;

struct Signal
{
    int number;
    int status;
    std::string name;
};
const Signal kSignals[] = {{SIGHUP, 129, "SIGHUP"},
                           {SIGINT, 130, "SIGINT"},
                           {SIGQUIT, 131, "SIGQUIT"},
                           {SIGTERM, 143, "SIGTERM"}};

// Sends the signal to the whole process after a pause. Started after the watch, the thread
// blocks what the watch blocks, so the signal waits for the watch rather than ending the test.
std::thread SendLater(int signal, milliseconds pause)
{
    return std::thread(
        [signal, pause]
        {
            std::this_thread::sleep_for(pause);
            ::kill(::getpid(), signal);
        });
}

bool Blocked(int signal)
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(InterruptWatch, EachSignalEndsTheWaitWithItsStatusAndName)
{
    for (const Signal& s : kSignals)
    {
        {
            InterruptWatch watch;
            std::thread sender = SendLater(s.number, milliseconds(100));
            // Had the signal not ended it, the wait would end after a minute with 0.
            const int status = watch.Wait(60000);
            sender.join();
            EXPECT_EQ(s.status, status) << s.name;
            EXPECT_EQ(s.name, watch.Name());
            EXPECT_EQ(s.status, watch.Pending()) << s.name;
        }
        EXPECT_FALSE(Blocked(s.number)) << s.name << " still blocked after the watch";
    }
}

TEST(InterruptWatch, ASignalDuringTheBytesIsPendingUntilAsked)
{
    for (const Signal& s : kSignals)
    {
        InterruptWatch watch;
        ASSERT_TRUE(Blocked(s.number)) << s.name;
        EXPECT_EQ(0, watch.Pending()) << s.name;
        ::kill(::getpid(), s.number); // blocked: it waits, and the process goes on
        EXPECT_EQ(s.status, watch.Pending()) << s.name;
        EXPECT_EQ(s.name, watch.Name());
    }
}

TEST(InterruptWatch, WithoutASignalTheWaitRunsItsWholeTime)
{
    InterruptWatch watch;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, watch.Wait(300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
    EXPECT_EQ(0, watch.Pending());
}

// As nohup leaves SIGHUP: the signal neither ends the wait nor counts afterwards.
TEST(InterruptWatch, ASignalIgnoredAtTheStartStaysIgnored)
{
    for (const Signal& s : kSignals)
    {
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        struct sigaction before
        {
        };
        ASSERT_EQ(0, sigaction(s.number, &ignore, &before));
        {
            InterruptWatch watch;
            EXPECT_FALSE(Blocked(s.number)) << s.name;
            std::thread sender = SendLater(s.number, milliseconds(50));
            EXPECT_EQ(0, watch.Wait(500)) << s.name;
            sender.join();
            EXPECT_EQ(0, watch.Pending()) << s.name << " counted although ignored";
        }
        struct sigaction after
        {
        };
        sigaction(s.number, &before, &after);
        EXPECT_EQ(SIG_IGN, after.sa_handler) << s.name << " no longer ignored after the watch";
    }
}
} // namespace
