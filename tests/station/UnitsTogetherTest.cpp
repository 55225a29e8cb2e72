// The runner of several units at once: each attempt on a thread of its own, the ends told on the
// calling thread, another attempt only for a unit whose port opened and whose write failed, and
// only once the others have ended theirs.

#include "station/UnitsTogether.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

UnitResult Ending(Outcome outcome, bool tried, PortFailureKind kind, std::uint32_t sent = 0)
{
    UnitResult result;
    result.outcome = outcome;
    result.tried = tried;
    result.failure.kind = kind;
    result.sent = sent;
    return result;
}

const UnitResult kDone = Ending(Outcome::Done, true, PortFailureKind::None, 5);
const UnitResult kWriteFailed = Ending(Outcome::Failed, true, PortFailureKind::WriteFailed);

struct Told
{
    std::size_t index;
    std::uint32_t attempt;
    Outcome outcome;
    bool last;
    bool operator==(const Told& other) const
    {
        return std::tie(index, attempt, outcome, last) ==
               std::tie(other.index, other.attempt, other.outcome, other.last);
    }
};

std::ostream& operator<<(std::ostream& out, const Told& told)
{
    return out << "{" << told.index << ", attempt " << told.attempt << ", "
               << static_cast<int>(told.outcome) << (told.last ? ", last}" : "}");
}
} // namespace

TEST(UnitsTogether, AnotherAttemptOnlyForAWriteThatFailedOnAnOpenPort)
{
    const struct
    {
        const char* what;
        UnitResult result;
        bool worth;
    } cases[] = {
        {"done", kDone, false},
        {"partial", Ending(Outcome::Partial, true, PortFailureKind::WriteFailed, 2), true},
        {"failed at the first byte", kWriteFailed, true},
        {"missing", Ending(Outcome::Failed, true, PortFailureKind::Gone), false},
        {"held", Ending(Outcome::Failed, true, PortFailureKind::Busy), false},
        {"refused", Ending(Outcome::Failed, true, PortFailureKind::PermissionDenied), false},
        {"open failed", Ending(Outcome::Failed, true, PortFailureKind::OtherOpen), false},
        {"no port at all", Ending(Outcome::Failed, false, PortFailureKind::None), false},
        {"interrupted", Ending(Outcome::Interrupted, true, PortFailureKind::None), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.worth, WorthAnotherAttempt(c.result)) << c.what;
}

// Unit 0 fails at once twice, unit 1 takes a while and is done, unit 2 is missing: unit 0's
// second attempt begins only after unit 1 ended, its third is the last, and every end is told on
// the calling thread in the order the attempts ended.
TEST(UnitsTogether, ARetryWaitsForTheOthersAndEveryAttemptIsToldOnce)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::map<std::size_t, std::vector<std::uint32_t>> attempts;
    std::vector<std::thread::id> threads;
    Clock::time_point slowEnded{};
    Clock::time_point secondBegan{};
    std::vector<Told> told;
    bool onCaller = true;

    const bool stopped = RunUnitsTogether(
        3,
        [&](std::size_t index, std::uint32_t attempt)
        {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                attempts[index].push_back(attempt);
                threads.push_back(std::this_thread::get_id());
                if (index == 0 && attempt == 2)
                    secondBegan = Clock::now();
            }
            if (index == 1)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                const std::lock_guard<std::mutex> lock(mutex);
                slowEnded = Clock::now();
                return kDone;
            }
            if (index == 2)
                return Ending(Outcome::Failed, true, PortFailureKind::Gone);
            return attempt < 3 ? kWriteFailed
                               : Ending(Outcome::Partial, true, PortFailureKind::WriteFailed, 2);
        },
        2, nullptr,
        [&](std::size_t index, std::uint32_t attempt, const UnitResult& result, bool last)
        {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            told.push_back(Told{index, attempt, result.outcome, last});
        });

    EXPECT_FALSE(stopped);
    EXPECT_TRUE(onCaller) << "an end was told on another thread";
    for (const std::thread::id id : threads)
        EXPECT_NE(caller, id) << "an attempt ran on the calling thread";
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), attempts[0]);
    EXPECT_EQ((std::vector<std::uint32_t>{1}), attempts[1]);
    EXPECT_EQ((std::vector<std::uint32_t>{1}), attempts[2]);
    EXPECT_GE(secondBegan, slowEnded) << "the second attempt began before the others ended";
    // Unit 2's end is told as it comes; unit 0's first waits for its round.
    ASSERT_EQ(5u, told.size());
    EXPECT_EQ((Told{2, 1, Outcome::Failed, true}), told[0]);
    EXPECT_EQ((Told{1, 1, Outcome::Done, true}), told[1]);
    EXPECT_EQ((Told{0, 1, Outcome::Failed, false}), told[2]);
    EXPECT_EQ((Told{0, 2, Outcome::Failed, false}), told[3]);
    EXPECT_EQ((Told{0, 3, Outcome::Partial, true}), told[4]);
}

// Once the front end says stop (an interruption), the attempts that run end as they will, and a
// unit that would have been tried again is told as its last.
TEST(UnitsTogether, NoFurtherAttemptOnceTheRunIsStoppedOrWithoutRetries)
{
    for (const bool stop : {true, false})
    {
        std::atomic<bool> slowRunning{true};
        std::vector<Told> told;
        int attemptsOfZero = 0;
        const bool stopped = RunUnitsTogether(
            2,
            [&](std::size_t index, std::uint32_t)
            {
                if (index == 0)
                {
                    ++attemptsOfZero;
                    return kWriteFailed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                slowRunning = false;
                return kDone;
            },
            stop ? 3 : 0,
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return stop;
            },
            [&](std::size_t index, std::uint32_t attempt, const UnitResult& result, bool last) {
                told.push_back(Told{index, attempt, result.outcome, last});
            });
        EXPECT_EQ(stop, stopped);
        EXPECT_FALSE(slowRunning) << "the runner returned before an attempt ended";
        EXPECT_EQ(1, attemptsOfZero) << stop;
        ASSERT_EQ(2u, told.size()) << stop;
        if (told[0].index != 0)
            std::swap(told[0], told[1]);
        EXPECT_EQ((Told{0, 1, Outcome::Failed, true}), told[0]) << stop;
        EXPECT_EQ((Told{1, 1, Outcome::Done, true}), told[1]) << stop;
    }
}
