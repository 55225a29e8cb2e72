/*
 * Runs a batch on one background thread, which hands the units to RunUnitsTogether and passes its
 * reports on.
 */
#include "stationui/BatchRunner.h"

#include <utility>

#include "station/UnitsTogether.h"

void BatchRunner::Start(std::size_t count, unsigned retries, RunOne run, Ended ended,
                        std::function<void()> allEnded)
{
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    Join();
    m_running = true;
    m_thread = std::thread(
        [this, count, retries, run = std::move(run), ended = std::move(ended),
         allEnded = std::move(allEnded)]
        {
            // Nothing stops a batch once it has begun: closing the window waits for its end.
            RunUnitsTogether(count, run, retries, {},
                             [&ended](std::size_t index, std::uint32_t attempt,
                                      const UnitResult& result, bool last)
                             { ended(index, result, attempt, last); });
            // Cleared first, so that Running() is already false inside allEnded.
            m_running = false;
            allEnded();
        });
}

void BatchRunner::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
