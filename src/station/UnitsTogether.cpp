/*
 * Runs the units in rounds. Each round starts one thread for each unit left, gathers the results
 * through a queue under a mutex, joins the threads, and makes the next round from the units worth
 * another attempt. The threads only call runOne and queue what it returns; whileRunning and
 * onEnded are called on the calling thread, so they never overlap. The run ends when a round
 * leaves no unit to try again.
 */
#include "station/UnitsTogether.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// How long the calling thread waits for an end when the front end gives no wait of its own.
const std::chrono::milliseconds kWaitStep{5};

struct Ended
{
    std::size_t index = 0;
    UnitResult result;
};
} // namespace

bool WorthAnotherAttempt(const UnitResult& result)
{
    if (!result.tried)
        return false;
    return result.outcome == Outcome::Partial ||
           (result.outcome == Outcome::Failed &&
            result.failure.kind == PortFailureKind::WriteFailed);
}

bool RunUnitsTogether(std::size_t count, const RunOneAttempt& runOne, std::uint32_t retries,
                      const WhileUnitsRun& whileRunning, const AttemptEnded& onEnded)
{
    bool stopped = false;
    std::vector<std::size_t> round(count);
    for (std::size_t i = 0; i < count; ++i)
        round[i] = i;
    for (std::uint32_t attempt = 1; !round.empty(); ++attempt)
    {
        // With retries 2, attempts 1 and 2 may be followed by another and attempt 3 is final.
        const bool mayRetry = attempt <= retries;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Ended> ended;
        std::vector<std::thread> threads;
        threads.reserve(round.size());
        for (const std::size_t index : round)
            threads.emplace_back(
                [&, index]
                {
                    UnitResult result = runOne(index, attempt);
                    const std::lock_guard<std::mutex> lock(mutex);
                    ended.push_back(Ended{index, std::move(result)});
                    changed.notify_all();
                });

        std::vector<Ended> again;
        std::size_t told = 0;
        while (told < round.size())
        {
            std::deque<Ended> now;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // With whileRunning given, the queue is only looked at here, as that call does the
                // waiting.
                if (ended.empty() && !whileRunning)
                    changed.wait_for(lock, kWaitStep, [&ended] { return !ended.empty(); });
                // Taken out whole under the lock and handled after it, so that a slow onEnded
                // never holds up a thread with a result to queue.
                now.swap(ended);
            }
            for (Ended& end : now)
            {
                ++told;
                if (mayRetry && !stopped && WorthAnotherAttempt(end.result))
                    again.push_back(std::move(end));
                else
                    onEnded(end.index, attempt, end.result, true);
            }
            if (told < round.size() && whileRunning && whileRunning())
                stopped = true;
        }
        // The threads use this round's mutex and queue by reference, so they must be gone before
        // the round's scope ends.
        for (std::thread& thread : threads)
            thread.join();

        // Known only now: whether the run was stopped while these waited for the round's end.
        round.clear();
        for (const Ended& end : again)
        {
            onEnded(end.index, attempt, end.result, stopped);
            if (!stopped)
                round.push_back(end.index);
        }
    }
    return stopped;
}
