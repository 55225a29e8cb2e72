/*
 * Drives the rules of a station's batches without ports or windows: units are taken into sockets,
 * a batch is started, each socket's end is reported and the batch is closed for its counts. The
 * calls go in that order, Take, Start, Ended and EndBatch, and while a batch runs a further Take
 * or Start is refused. A StationRules object remembers the units done, the counts of the run and
 * what the lot still needs, so later steps of a test rest on its earlier batches. RunBatch goes
 * from Start to EndBatch in one call.
 */
#include "station/StationRules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The hours make up whole days, so the seconds alone set the time of day: 3600 * 13 + 60 * 4 + 5
// is 13:04:05 UTC, the text expected for a unit done before.
const std::chrono::system_clock::time_point kAt{std::chrono::hours(24 * 365 * 56) +
                                                std::chrono::seconds(3600 * 13 + 60 * 4 + 5)};

// The units stay optional, so that a socket started without an identifier shows as nullopt and not
// as an empty text.
std::vector<std::optional<std::string>> UnitsOf(const std::vector<BatchSocket>& batch)
{
    std::vector<std::optional<std::string>> units;
    units.reserve(batch.size());
    for (const BatchSocket& socket : batch)
        units.push_back(socket.unit);
    return units;
}

// Runs the batch that is started, each socket ending as given in socket order.
StationCounts RunBatch(StationRules& rules, bool everyWhenEmpty,
                       const std::vector<Outcome>& outcomes, std::uint32_t attempt = 1)
{
    const auto batch = rules.Start(everyWhenEmpty);
    EXPECT_TRUE(batch.has_value());
    // An EXPECT does not leave the function, so this return keeps the empty optional from being
    // dereferenced below.
    if (!batch)
        return {};
    EXPECT_EQ(batch->size(), outcomes.size());
    // Bounded by both sizes: a batch of another size than expected is reported above and still
    // causes no access out of range.
    for (std::size_t i = 0; i < batch->size() && i < outcomes.size(); ++i)
        rules.Ended((*batch)[i].socket, outcomes[i], attempt, kAt);
    return rules.EndBatch();
}
} // namespace

TEST(StationRules, ScansFillSocketsInOrderAndTheLastMakesTheBatchReady)
{
    StationRules rules({"S1", "S2", "S3"}, false);
    EXPECT_EQ(rules.Take("U-1").socket, 0u);
    const Scan second = rules.Take("U-2");
    EXPECT_EQ(second.socket, 1u);
    EXPECT_FALSE(second.batchReady);
    const Scan third = rules.Take("U-3");
    EXPECT_EQ(third.result, ScanResult::Filled);
    EXPECT_EQ(third.socket, 2u);
    EXPECT_TRUE(third.batchReady);
    const auto batch = rules.Start(false);
    ASSERT_TRUE(batch);
    EXPECT_EQ(UnitsOf(*batch), (std::vector<std::optional<std::string>>{"U-1", "U-2", "U-3"}));
    EXPECT_EQ(rules.BatchNumber(), 1u);
    EXPECT_EQ(rules.Take("U-4").result, ScanResult::BatchRunning);
    // Even the Start that would take every socket is refused while a batch runs.
    EXPECT_EQ(rules.Start(true), std::nullopt) << "one batch at a time";
}

TEST(StationRules, AnEarlyStartTakesTheFilledSocketsAndAnEmptyOneEverySocketOnlyWhenAsked)
{
    StationRules rules({"A", "B", "C"}, false);
    EXPECT_EQ(rules.Start(false), std::nullopt) << "a stray Enter programs nothing";
    rules.Take("U-1");
    rules.Take("U-2");
    const StationCounts early = RunBatch(rules, false, {Outcome::Done, Outcome::Done});
    EXPECT_EQ(early.done, 2u);

    // EndBatch has emptied the sockets, so nothing is filled here and true makes the batch of all
    // three, C included, which the early start had left out.
    const auto unlabelled = rules.Start(true);
    ASSERT_TRUE(unlabelled);
    ASSERT_EQ(unlabelled->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ((*unlabelled)[i].socket, i);
        EXPECT_EQ((*unlabelled)[i].unit, std::nullopt);
    }
    // The refused start at the top used up no number: the early batch was 1 and this one is 2.
    EXPECT_EQ(rules.BatchNumber(), 2u);
}

TEST(StationRules, RefusesAUnitDoneBeforeOrAlreadyInASocketButTakesBackOneThatFailed)
{
    StationRules rules({"S1", "S2"}, false);
    rules.Take("U-1");
    EXPECT_EQ(rules.Take("U-1").result, ScanResult::InSocket);
    rules.Take("U-2");
    RunBatch(rules, false, {Outcome::Done, Outcome::Partial});

    const Scan again = rules.Take("U-1");
    EXPECT_EQ(again.result, ScanResult::DoneBefore);
    EXPECT_EQ(again.done.socket, 0u);
    EXPECT_EQ(again.done.batch, 1u);
    EXPECT_EQ(UtcTimeOfDay(again.done.at), "13:04:05");
    EXPECT_EQ(rules.Take("U-2").result, ScanResult::Filled) << "a partial unit is redone";
    EXPECT_EQ(rules.Take("").result, ScanResult::Empty);

    // With true as the second argument a unit that is done may be taken again.
    StationRules repeating({"S1"}, true);
    repeating.Take("U-1");
    RunBatch(repeating, false, {Outcome::Done});
    EXPECT_EQ(repeating.Take("U-1").result, ScanResult::Filled);
}

TEST(StationRules, CountsUnitsByTheAttemptThatCountedAndTheFirstPassByNewUnits)
{
    StationRules rules({"S1", "S2", "S3"}, false);
    rules.Take("U-1");
    rules.Take("U-2");
    rules.Take("U-3");
    const auto batch = rules.Start(false);
    ASSERT_TRUE(batch);
    rules.Ended(0, Outcome::Done, 1, kAt);
    rules.Ended(1, Outcome::Done, 2, kAt); // a retry made it: done, but not at the first pass
    rules.Ended(2, Outcome::Failed, 1, kAt);
    rules.Ended(2, Outcome::Done, 1, kAt); // told twice: the first end counts
    const StationCounts first = rules.EndBatch();
    EXPECT_EQ(first.done, 2u);
    EXPECT_EQ(first.failed, 1u);
    EXPECT_EQ(first.firstUnits, 3u);
    // Only socket 0 counts: socket 1 needed a second attempt, and socket 2 keeps the failure it
    // was first told with.
    EXPECT_EQ(first.firstPassDone, 1u);

    rules.Take("U-3"); // redone: a unit again, not a new one
    const StationCounts redo = RunBatch(rules, false, {Outcome::Done});
    EXPECT_EQ(redo.done, 1u);
    // U-3 was already tried in the first batch, so its redo adds to done but not to the units the
    // first pass is measured by.
    EXPECT_EQ(redo.firstUnits, 0u);

    const StationCounts& run = rules.Counts();
    // The run adds up ends, not distinct units: three in the first batch and one redo make 4. The
    // earlier failure of U-3 stays counted although the unit is done by now.
    EXPECT_EQ(run.Units(), 4u);
    EXPECT_EQ(run.done, 3u);
    EXPECT_EQ(run.failed, 1u);
    EXPECT_EQ(run.firstUnits, 3u);
    EXPECT_EQ(run.firstPassDone, 1u);
}

TEST(StationRules, ALotsLastBatchTakesOnlyWhatItNeedsAndThenEveryScanIsRefused)
{
    // The third argument is the size of the lot. Of five units, three are done in the first batch
    // and the failed one does not count, so two are left and the capacity falls from four sockets
    // to 2.
    StationRules rules({"S1", "S2", "S3", "S4"}, false, 5);
    for (const char* unit : {"U-1", "U-2", "U-3", "U-4"})
        rules.Take(unit);
    RunBatch(rules, false, {Outcome::Done, Outcome::Done, Outcome::Failed, Outcome::Done});
    EXPECT_EQ(rules.Capacity(), 2u);
    rules.Take("U-3");
    EXPECT_TRUE(rules.Take("U-5").batchReady) << "the lot needs two more";
    RunBatch(rules, false, {Outcome::Done, Outcome::Done});
    EXPECT_TRUE(rules.LotComplete());
    EXPECT_EQ(rules.Take("U-6").result, ScanResult::LotComplete);
    EXPECT_EQ(rules.Start(true), std::nullopt);
}

TEST(StationRules, ClearEmptiesTheSocketsNotStarted)
{
    StationRules rules({"S1", "S2"}, false);
    rules.Take("U-1");
    rules.Clear();
    EXPECT_EQ(rules.FilledCount(), 0u);
    // Not InSocket either: clearing frees the socket and forgets that the unit was in it.
    EXPECT_EQ(rules.Take("U-1").socket, 0u) << "a cleared unit is not a tried one";
}
