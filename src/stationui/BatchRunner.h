#pragma once

// A batch's units at once, through the station's runner (station/UnitsTogether.h), as tarvex-cli
// runs its sockets: each unit on a thread of its own with its own link, no unit's failure
// delaying or stopping another, and another attempt by the station's rule. The runner waits on a
// thread of the batch's own, so the window's thread is never held: what happens is told through
// the calls, on that thread, for the window to pass on to itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "device/UnitRun.h"

class BatchRunner
{
public:
    // One unit's run: its place in the batch, and its attempt from 1.
    using RunOne = std::function<UnitResult(std::size_t index, std::uint32_t attempt)>;
    // An attempt ended; last: it is the one that counts (no retry follows).
    using Ended = std::function<void(std::size_t index, const UnitResult& result,
                                     std::uint32_t attempt, bool last)>;

    BatchRunner() = default;
    ~BatchRunner() { Join(); }
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Starts the batch and returns at once; allEnded comes after the last unit's Ended.
    void Start(std::size_t count, unsigned retries, RunOne run, Ended ended,
               std::function<void()> allEnded);
    bool Running() const { return m_running; }
    // Waits for the batch's end (none running: at once).
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
