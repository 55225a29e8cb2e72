/*
 * Tracks one run over a fixture as a small state machine. Take puts identifiers into m_filled,
 * Start turns them into the running batch and frees the sockets, Ended strikes each socket off
 * that batch and counts it, and EndBatch lets scanning go on. Capacity and LotComplete follow from
 * the run's done count, so each finished unit can shrink the next batch. There is no locking here.
 */
#include "station/StationRules.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

// m_filled takes its size from m_sockets, which works because m_sockets is declared, and so
// initialized, first.
StationRules::StationRules(std::vector<std::string> sockets, bool repeat,
                           std::optional<std::size_t> lot)
    : m_sockets(std::move(sockets)), m_repeat(repeat), m_lot(lot), m_filled(m_sockets.size())
{
    if (m_sockets.empty())
        throw std::invalid_argument("a station needs at least one socket");
}

std::size_t StationRules::FilledCount() const
{
    return static_cast<std::size_t>(std::count_if(m_filled.begin(), m_filled.end(),
                                                  [](const std::optional<std::string>& unit)
                                                  { return unit.has_value(); }));
}

std::size_t StationRules::Capacity() const
{
    if (!m_lot)
        return m_sockets.size();
    // The comparison keeps the unsigned subtraction from wrapping. With a lot of 10, 8 done and 4
    // sockets, 2 are needed, so the capacity is 2.
    const std::size_t needed = *m_lot > m_counts.done ? *m_lot - m_counts.done : 0;
    return std::min(m_sockets.size(), needed);
}

// The order of the checks decides which reason is reported when several apply. A refusal changes
// no state.
Scan StationRules::Take(const std::string& unit)
{
    Scan scan;
    if (unit.empty())
    {
        scan.result = ScanResult::Empty;
        return scan;
    }
    if (m_running)
    {
        scan.result = ScanResult::BatchRunning;
        return scan;
    }
    if (LotComplete())
    {
        scan.result = ScanResult::LotComplete;
        return scan;
    }
    for (std::size_t i = 0; i < m_filled.size(); ++i)
        if (m_filled[i] && *m_filled[i] == unit)
        {
            scan.result = ScanResult::InSocket;
            scan.socket = i;
            return scan;
        }
    // An entry without a DoneAt was tried but not done, so that unit may be scanned again.
    if (!m_repeat)
        if (const auto known = m_known.find(unit); known != m_known.end() && known->second)
        {
            scan.result = ScanResult::DoneBefore;
            scan.done = *known->second;
            return scan;
        }
    // Capacity is never below the filled count: a lot's need only shrinks as units are done,
    // and nothing is done while sockets wait to start.
    for (std::size_t i = 0; i < m_filled.size(); ++i)
        if (!m_filled[i])
        {
            m_filled[i] = unit;
            scan.socket = i;
            scan.batchReady = FilledCount() >= Capacity();
            return scan;
        }
    // Every socket is filled and the front end has not started the batch yet.
    scan.result = ScanResult::BatchRunning;
    return scan;
}

std::optional<std::vector<BatchSocket>> StationRules::Start(bool everyWhenEmpty)
{
    if (m_running || LotComplete())
        return std::nullopt;
    std::vector<BatchSocket> batch;
    for (std::size_t i = 0; i < m_filled.size(); ++i)
        if (m_filled[i])
            batch.push_back(BatchSocket{i, m_filled[i]});
    if (batch.empty())
    {
        if (!everyWhenEmpty)
            return std::nullopt;
        // Capacity is at least 1 here, since a complete lot has returned above.
        for (std::size_t i = 0; i < Capacity(); ++i)
            batch.push_back(BatchSocket{i, std::nullopt});
    }
    std::fill(m_filled.begin(), m_filled.end(), std::nullopt);
    // A copy that Ended shortens; the caller's list stays whole.
    m_batchSockets = batch;
    m_running = true;
    ++m_batch;
    m_batchCounts = StationCounts{};
    return batch;
}

void StationRules::Clear()
{
    std::fill(m_filled.begin(), m_filled.end(), std::nullopt);
}

void StationRules::Ended(std::size_t socket, Outcome outcome, std::uint32_t attempt,
                         std::chrono::system_clock::time_point at)
{
    const auto in = std::find_if(m_batchSockets.begin(), m_batchSockets.end(),
                                 [socket](const BatchSocket& s) { return s.socket == socket; });
    // A socket outside the batch, or one that has ended already, is ignored, so no unit is counted
    // twice in a batch.
    if (!m_running || in == m_batchSockets.end())
        return;
    // Copied out first, because the erase invalidates the iterator.
    const std::optional<std::string> unit = in->unit;
    m_batchSockets.erase(in);

    // New to the run: unlabelled, or tried for the first time in this batch.
    bool first = true;
    if (unit)
    {
        // try_emplace leaves an existing entry alone, so a repeat that fails does not wipe out
        // where the unit was done before.
        const auto [known, added] = m_known.try_emplace(*unit);
        first = added;
        if (outcome == Outcome::Done)
            known->second = DoneAt{socket, m_batch, at};
    }
    // Run and batch get the same increments, but "first" is judged against the whole run. A unit
    // that fails in batch 1 and is done in batch 2 adds 1 to failed and 1 to done, yet only 1 to
    // firstUnits and none to firstPassDone.
    for (StationCounts* counts : {&m_counts, &m_batchCounts})
    {
        switch (outcome)
        {
        case Outcome::Done: ++counts->done; break;
        case Outcome::Partial: ++counts->partial; break;
        case Outcome::Failed:
        case Outcome::Interrupted: ++counts->failed; break;
        }
        if (first)
        {
            ++counts->firstUnits;
            if (outcome == Outcome::Done && attempt == 1)
                ++counts->firstPassDone;
        }
    }
}

StationCounts StationRules::EndBatch()
{
    m_running = false;
    // Sockets that were not reported through Ended are dropped uncounted.
    m_batchSockets.clear();
    return m_batchCounts;
}

std::string UtcTimeOfDay(std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order to gmtime_r. Both fill the
    // caller's buffer rather than a shared one.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &utc);
    return text;
}
