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
struct Watched
{
    int signal;
    int status;
    const char* name;
};
const Watched kWatched[] = {{SIGHUP, kExitHangUp, "SIGHUP"},
                            {SIGINT, kExitInterrupted, "SIGINT"},
                            {SIGQUIT, kExitQuit, "SIGQUIT"},
                            {SIGTERM, kExitTerminated, "SIGTERM"}};

// Those of them that are not ignored: a blocked ignored signal would be taken all the same.
sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const Watched& watched : kWatched)
    {
        struct sigaction action;
        if (sigaction(watched.signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&set, watched.signal);
    }
    return set;
}

sigset_t g_watched;
sigset_t g_previousMask;
} // namespace

InterruptWatch::InterruptWatch()
{
    g_watched = WatchedSignals();
    sigprocmask(SIG_BLOCK, &g_watched, &g_previousMask);
}

// Whatever came and was not taken goes too: let through, it would end the process unasked.
InterruptWatch::~InterruptWatch()
{
    const timespec now{0, 0};
    while (sigtimedwait(&g_watched, nullptr, &now) > 0)
    {
    }
    sigprocmask(SIG_SETMASK, &g_previousMask, nullptr);
}

int InterruptWatch::Wait(unsigned long ms)
{
    if (m_status != 0)
        return m_status;
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(ms));
    for (;;)
    {
        const long long left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.Left()).count();
        const timespec timeout{static_cast<time_t>(left / 1000000000LL),
                               static_cast<long>(left % 1000000000LL)};
        const int signal = sigtimedwait(&g_watched, nullptr, &timeout);
        for (const Watched& watched : kWatched)
        {
            if (signal == watched.signal)
            {
                m_status = watched.status;
                m_name = watched.name;
                return m_status;
            }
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
