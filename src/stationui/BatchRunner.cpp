#include "stationui/BatchRunner.h"

#include <utility>
#include <vector>

bool WorthRetrying(const UnitResult& result)
{
    return result.tried &&
           (result.outcome == Outcome::Partial || result.outcome == Outcome::Failed);
}

void BatchRunner::Start(std::size_t count, unsigned retries, RunOne run, Ended ended,
                        std::function<void()> allEnded)
{
    Join();
    m_running = true;
    m_thread = std::thread(
        [this, count, retries, run = std::move(run), ended = std::move(ended),
         allEnded = std::move(allEnded)]
        {
            std::vector<std::size_t> round(count);
            for (std::size_t i = 0; i < count; ++i)
                round[i] = i;
            for (std::uint32_t attempt = 1; !round.empty(); ++attempt)
            {
                // Each told as it ends, not when the round does.
                std::vector<char> retry(round.size(), 0);
                std::vector<std::thread> threads;
                threads.reserve(round.size());
                for (std::size_t k = 0; k < round.size(); ++k)
                    threads.emplace_back(
                        [&, k]
                        {
                            const UnitResult result = run(round[k], attempt);
                            retry[k] = attempt <= retries && WorthRetrying(result) ? 1 : 0;
                            ended(round[k], result, attempt, retry[k] == 0);
                        });
                for (std::thread& thread : threads)
                    thread.join();
                std::vector<std::size_t> again;
                for (std::size_t k = 0; k < round.size(); ++k)
                    if (retry[k] != 0)
                        again.push_back(round[k]);
                round = std::move(again);
            }
            m_running = false;
            allEnded();
        });
}

void BatchRunner::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
