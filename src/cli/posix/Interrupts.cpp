// The signals stay blocked for the operation's length and are taken with sigtimedwait, so no
// handler runs in the middle of a write and the wait ends the moment one comes.

#include "cli/Interrupts.h"

#include "common/Deadline.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <ctime>

namespace
{
sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

sigset_t g_previousMask;
} // namespace

InterruptWatch::InterruptWatch()
{
    const sigset_t set = WatchedSignals();
    sigprocmask(SIG_BLOCK, &set, &g_previousMask);
}

// Whatever came and was not taken goes too: let through, it would end the process unasked.
InterruptWatch::~InterruptWatch()
{
    const sigset_t set = WatchedSignals();
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) > 0)
    {
    }
    sigprocmask(SIG_SETMASK, &g_previousMask, nullptr);
}

int InterruptWatch::Wait(unsigned long ms)
{
    if (m_status != 0)
        return m_status;
    const sigset_t set = WatchedSignals();
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(ms));
    for (;;)
    {
        const long long left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.Left()).count();
        const timespec timeout{static_cast<time_t>(left / 1000000000LL),
                               static_cast<long>(left % 1000000000LL)};
        const int signal = sigtimedwait(&set, nullptr, &timeout);
        if (signal == SIGINT || signal == SIGTERM)
        {
            m_status = signal == SIGINT ? kExitInterrupted : kExitTerminated;
            m_name = signal == SIGINT ? "SIGINT" : "SIGTERM";
            return m_status;
        }
        // EINTR: another signal came; EAGAIN: the time is up, unless it came back early.
        if (left == 0)
            return 0;
    }
}

int InterruptWatch::Pending()
{
    return Wait(0);
}

int CallConsoleHandlerForTests(unsigned long)
{
    return 0; // no console events here
}
