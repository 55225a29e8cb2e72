/*
 * A detached thread splits the input into lines, stamps each with the time its end was read and
 * queues it; Take and DropEndedBefore remove lines from the front on the caller's side. Both sides
 * share one State and touch its queue and end flag under its mutex. Lines still queued when the
 * input ends are handed out before End is reported.
 */
#include "cli/UnitLines.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct UnitLines::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Line> lines;
    bool ended = false;
};

namespace
{
// A line ends at LF, at CR (many scanners send it alone), or at CR LF as one end: the LF after a
// CR is dropped, even when it comes in a later read.
template <typename Push> void ReadLines(std::istream& in, const Push& push)
{
    std::streambuf* const buffer = in.rdbuf();
    using Traits = std::streambuf::traits_type;
    std::string line;
    bool afterCr = false;
    for (;;)
    {
        const Traits::int_type c = buffer != nullptr ? buffer->sbumpc() : Traits::eof();
        if (Traits::eq_int_type(c, Traits::eof()))
            break;
        const char ch = Traits::to_char_type(c);
        if (ch == '\n' && afterCr)
        {
            afterCr = false;
            continue;
        }
        afterCr = ch == '\r';
        if (ch == '\n' || ch == '\r')
        {
            push(line);
            line.clear();
        }
        else
            line += ch;
    }
    // A last line with no line end still counts, but nothing is added after a final one: "A\nB"
    // gives A and B, "A\n" only A.
    if (!line.empty())
        push(line);
}
} // namespace

// The thread's own copy of the pointer keeps State alive after this object is gone. The stream is
// captured by reference, so it must outlive the reading.
UnitLines::UnitLines(std::istream& in)
    : m_state(std::make_shared<State>()),
      m_thread(
          [state = m_state, &in]
          {
              ReadLines(in,
                        [&state](const std::string& line)
                        {
                            std::lock_guard<std::mutex> lock(state->mutex);
                            state->lines.push_back({line, std::chrono::steady_clock::now()});
                            state->changed.notify_all();
                        });
              std::lock_guard<std::mutex> lock(state->mutex);
              state->ended = true;
              state->changed.notify_all();
          })
{
    // A reader blocked on a terminal cannot be woken: it is left to end with the process.
    m_thread.detach();
}

UnitLines::Next UnitLines::Take(std::string& line, InterruptWatch& interrupts)
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_state->mutex);
            // Nothing signals changed for an interruption, so each wait lasts at most 200 ms
            // before Pending is asked.
            m_state->changed.wait_for(lock, std::chrono::milliseconds(200),
                                      [this] { return !m_state->lines.empty() || m_state->ended; });
            if (!m_state->lines.empty())
            {
                line = m_state->lines.front().text;
                m_state->lines.pop_front();
                return Next::Line;
            }
            if (m_state->ended)
                return Next::End;
        }
        if (interrupts.Pending())
            return Next::Interrupted;
    }
}

std::vector<std::string> UnitLines::DropEndedBefore(std::chrono::steady_clock::time_point when)
{
    std::vector<std::string> dropped;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Lines are queued in the order of their times, so the first one not before when ends the
    // search.
    while (!m_state->lines.empty() && m_state->lines.front().ended < when)
    {
        dropped.push_back(m_state->lines.front().text);
        m_state->lines.pop_front();
    }
    return dropped;
}
