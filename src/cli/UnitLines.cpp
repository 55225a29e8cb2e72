#include "cli/UnitLines.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

struct UnitLines::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    bool ended = false;
};

UnitLines::UnitLines(std::istream& in)
    : m_state(std::make_shared<State>()),
      m_thread(
          [state = m_state, &in]
          {
              std::string line;
              while (std::getline(in, line))
              {
                  std::lock_guard<std::mutex> lock(state->mutex);
                  state->lines.push_back(line);
                  state->changed.notify_all();
              }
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
            m_state->changed.wait_for(lock, std::chrono::milliseconds(200),
                                      [this] { return !m_state->lines.empty() || m_state->ended; });
            if (!m_state->lines.empty())
            {
                line = m_state->lines.front();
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
