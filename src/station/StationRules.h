#pragma once

// The station's rules over a fixture, the same under every front end: scanned identifiers fill
// the sockets in the fixture's order; a batch starts when every socket it may take holds a unit,
// or early with those filled so far; an identifier already done in this run is refused unless
// repeats are allowed, and one already in a socket always is; a lot, when set, ends after so many
// units done, its last batch taking only as many as it still needs; and the run's counts. The
// rules own no port, thread or clock: the front end runs a batch's units and tells each end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/Outcome.h"

// A socket of a batch: its place in the fixture (from 0) and its unit (none: no label scanned).
struct BatchSocket
{
    std::size_t socket = 0;
    std::optional<std::string> unit;
};

// Where and when a unit was done in this run.
struct DoneAt
{
    std::size_t socket = 0;
    std::uint32_t batch = 0;
    std::chrono::system_clock::time_point at;
};

enum class ScanResult
{
    Filled,       // the unit went into `socket`
    DoneBefore,   // refused: done in this run (`done` says where and when); no --repeat
    InSocket,     // refused: the same identifier waits in `socket` already
    BatchRunning, // refused: the fixture still holds the units being programmed
    LotComplete,  // refused: the lot has all its units
    Empty         // refused: an empty identifier fills no socket
};

struct Scan
{
    ScanResult result = ScanResult::Filled;
    std::size_t socket = 0;
    bool batchReady = false; // Filled, and every socket the batch may take holds a unit now
    DoneAt done;             // DoneBefore
};

// Units counted by the attempt that counted for each.
struct StationCounts
{
    std::size_t done = 0;
    std::size_t partial = 0;
    std::size_t failed = 0;
    // Units whose identifier was new to this run (every unlabelled one), and those of them done
    // at their first attempt: the first-pass yield is the one over the other.
    std::size_t firstUnits = 0;
    std::size_t firstPassDone = 0;

    std::size_t Units() const { return done + partial + failed; }
};

class StationRules
{
public:
    // sockets: the fixture's names in order (at least one); lot: the units done that end the
    // run (none: no end).
    StationRules(std::vector<std::string> sockets, bool repeat,
                 std::optional<std::size_t> lot = std::nullopt);

    // A scanned identifier, already cleaned by the front end, for the next free socket.
    Scan Take(const std::string& unit);

    // Starts a batch with the sockets filled so far. With none filled: every socket the batch
    // may take, without identifiers, when everyWhenEmpty; otherwise no batch. No batch either
    // while one runs or when the lot is complete. The batch's number is BatchNumber().
    std::optional<std::vector<BatchSocket>> Start(bool everyWhenEmpty);

    // Empties the sockets filled and not started.
    void Clear();

    // A socket of the running batch ended: its outcome by the attempt that counted (an
    // interruption before the first byte counts failed), and when it was done.
    void Ended(std::size_t socket, Outcome outcome, std::uint32_t attempt,
               std::chrono::system_clock::time_point at);

    // Ends the running batch; its own counts.
    StationCounts EndBatch();

    const std::vector<std::string>& Sockets() const { return m_sockets; }
    // What waits in each socket (none: free), in the fixture's order.
    const std::vector<std::optional<std::string>>& Filled() const { return m_filled; }
    std::size_t FilledCount() const;
    // How many sockets the next batch may take: all, or fewer for a lot's last batch.
    std::size_t Capacity() const;
    bool Running() const { return m_running; }
    std::uint32_t BatchNumber() const { return m_batch; }
    const StationCounts& Counts() const { return m_counts; }
    std::optional<std::size_t> Lot() const { return m_lot; }
    bool LotComplete() const { return m_lot && m_counts.done >= *m_lot; }

private:
    std::vector<std::string> m_sockets;
    bool m_repeat = false;
    std::optional<std::size_t> m_lot;
    std::vector<std::optional<std::string>> m_filled;
    std::vector<BatchSocket> m_batchSockets;
    bool m_running = false;
    std::uint32_t m_batch = 0;
    StationCounts m_counts;
    StationCounts m_batchCounts;
    // Every identifier tried in this run, and where it was done (none: not done yet).
    std::unordered_map<std::string, std::optional<DoneAt>> m_known;
};

// "HH:MM:SS" in UTC, as a refusal tells when a unit was done.
std::string UtcTimeOfDay(std::chrono::system_clock::time_point at);
