// Reading real record files back: merged by time, a span of days, the three formats, and the
// lines and files that are no records.

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RecordSamples.h"
#include "records/RecordFile.h"
#include "records/RecordQuery.h"
#include "support/TempDir.h"

namespace
{
// The line of a record at time, with its outcome and a station to tell the lines apart.
std::string LineAt(const std::string& time, const std::string& station,
                   Outcome outcome = Outcome::Done)
{
    // The base record carries seq 1, so each line built here repeats it. The tests that expect no
    // problems rely on a repeated 1 not counting as a gap.
    Record record = FullRecord();
    record.station = station;
    record.outcome = outcome;
    if (outcome != Outcome::Done)
        record.error = "write failed";
    std::string line = RecordJsonLine(record);
    // This text must be the UTC form of kSampleTimeMs as RecordJsonLine prints it. If the two
    // drift apart, find gives npos and replace throws std::out_of_range, so the test stops instead
    // of running with the wrong time.
    const std::string sample = "2026-12-16T01:02:03.456Z";
    line.replace(line.find(sample), sample.size(), time);
    return line;
}

// A record for the reports: its time, station, unit, outcome (and failure when not done) and
// seq (none: a line from before seq).
struct Sample
{
    // Pasted into the finished JSON line as it stands. Nothing here checks its form, so give the
    // full form with milliseconds and Z.
    std::string time;
    std::optional<std::string> station;
    std::optional<std::string> unit;
    std::optional<RecordFailure> failure; // none: done
    // The default keeps samples that are not about the sequence out of the gap check.
    std::optional<std::uint64_t> seq = std::nullopt;
    // Last, so that most samples can leave it out. A sample that sets it must also spell out seq,
    // as the zero for U9 does.
    RecordOperation operation = RecordOperation::Program;
};

// Unlike LineAt, the failure alone decides the outcome: none leaves the record Done as FullRecord
// made it, one makes it Failed with an error text. Partial cannot be built here.
std::string LineOf(const Sample& sample)
{
    Record record = FullRecord();
    record.station = sample.station;
    record.unit = sample.unit;
    record.operation = sample.operation;
    record.seq = sample.seq;
    if (sample.failure)
    {
        record.outcome = Outcome::Failed;
        record.failure = sample.failure;
        record.error = "failed";
    }
    std::string line = RecordJsonLine(record);
    const std::string at = "2026-12-16T01:02:03.456Z";
    line.replace(line.find(at), at.size(), sample.time);
    return line;
}

struct QueryRun
{
    std::string out;
    std::vector<std::string> problems; // "file:line: why", line 0 left out
    // What WriteRecords returned, kept apart from problems so that a test can check that the
    // number returned and the calls of the callback agree.
    std::size_t count = 0;
};

// Runs one query into a string. The callback fills run.problems while WriteRecords is still
// working, so problems stand in the order they were reported.
QueryRun Query(const RecordQuery& query)
{
    std::ostringstream out;
    QueryRun run;
    run.count = WriteRecords(query, out,
                             [&](const RecordProblem& problem)
                             {
                                 run.problems.push_back(
                                     problem.file +
                                     (problem.line ? ":" + std::to_string(problem.line) : "") +
                                     ": " + problem.why);
                             });
    run.out = out.str();
    return run;
}

class RecordQueryTest : public testing::Test
{
protected:
    // Ends each line with "\n", the last one too, and replaces a file of the same name. A test
    // that needs a torn last line calls WriteFile itself.
    std::string Write(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string path = m_dir.Path() + "/" + name;
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        WriteFile(path, text);
        return path;
    }

    // GoogleTest builds a new fixture for each test, so each test has a TempDir object of its own.
    TempDir m_dir{"records-query"};
};

TEST_F(RecordQueryTest, TwoFilesAreMergedByTimeTiesInTheOrderGiven)
{
    const std::string a = Write("a.jsonl", {LineAt("2026-01-01T10:00:00.000Z", "a1"),
                                            LineAt("2026-01-01T12:00:00.000Z", "a2"),
                                            LineAt("2026-01-03T00:00:00.000Z", "a3")});
    // b1 is earlier than all of a.jsonl, b2 ties with a2 to the millisecond, and b3 falls between
    // a2 and a3. Printing one file after the other would therefore fail, and so would a merge that
    // prefers the later file on a tie.
    const std::string b = Write("b.jsonl", {LineAt("2025-12-31T23:59:59.999Z", "b1"),
                                            LineAt("2026-01-01T12:00:00.000Z", "b2"),
                                            LineAt("2026-01-02T00:00:00.000Z", "b3")});
    RecordQuery query;
    // The order matters: a2 comes before b2 in the output only because a is named first.
    query.files = {a, b};
    const QueryRun run = Query(query);
    EXPECT_EQ(0u, run.count);
    EXPECT_EQ(LineAt("2025-12-31T23:59:59.999Z", "b1") + "\n" +
                  LineAt("2026-01-01T10:00:00.000Z", "a1") + "\n" +
                  LineAt("2026-01-01T12:00:00.000Z", "a2") + "\n" +
                  LineAt("2026-01-01T12:00:00.000Z", "b2") + "\n" +
                  LineAt("2026-01-02T00:00:00.000Z", "b3") + "\n" +
                  LineAt("2026-01-03T00:00:00.000Z", "a3") + "\n",
              run.out);
}

TEST_F(RecordQueryTest, SinceIsInclusiveAndUntilExclusiveByUtcDay)
{
    // The times lie one millisecond to either side of the two midnights used as bounds, so a bound
    // that is off by one or taken in local time moves a record across it.
    const std::vector<std::pair<std::string, std::string>> records = {
        {"before", "2026-03-09T23:59:59.999Z"},
        {"first", "2026-03-10T00:00:00.000Z"},
        {"last", "2026-03-11T23:59:59.999Z"},
        {"after", "2026-03-12T00:00:00.000Z"},
    };
    std::vector<std::string> lines;
    lines.reserve(records.size());
    for (const auto& [station, time] : records)
        lines.push_back(LineAt(time, station));
    const std::string file = Write("r.jsonl", lines);

    struct Case
    {
        std::optional<std::string> since;
        std::optional<std::string> until;
        std::vector<std::string> stations;
    };
    // With since 2026-03-10 the record at exactly 00:00:00.000 stays. With until 2026-03-12 the
    // one at 23:59:59.999 on the 11th stays and the one at midnight goes. Equal dates make an
    // empty span, so "last" is left out though it lies on the 11th.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {"before", "first", "last", "after"}},
        {"2026-03-10", std::nullopt, {"first", "last", "after"}},
        {std::nullopt, "2026-03-12", {"before", "first", "last"}},
        {"2026-03-10", "2026-03-12", {"first", "last"}},
        {"2026-03-11", "2026-03-11", {}},
        {"2026-03-13", std::nullopt, {}},
    };
    for (const Case& c : cases)
    {
        RecordQuery query;
        query.files = {file};
        query.since = c.since;
        query.until = c.until;
        std::string expected;
        // Goes through records, not through c.stations, so the expected lines come in file order
        // however a case lists its stations.
        for (const auto& [station, time] : records)
        {
            if (std::find(c.stations.begin(), c.stations.end(), station) != c.stations.end())
                expected += LineAt(time, station) + "\n";
        }
        EXPECT_EQ(expected, Query(query).out)
            << c.since.value_or("-") << " .. " << c.until.value_or("-");
    }
}

TEST_F(RecordQueryTest, TheSummaryCountsOutcomesPerUtcDayInDateOrder)
{
    // The two files share days, so the counts must be added across files: 2026-05-02 has one done
    // in each and a failed in a.jsonl, which gives done 2 failed 1. No record lies on 2026-05-03,
    // and that day gets no line of zeros.
    const std::string a = Write("a.jsonl",
                                {LineAt("2026-05-02T08:00:00.000Z", "x"),
                                 LineAt("2026-05-02T09:00:00.000Z", "x", Outcome::Failed),
                                 LineAt("2026-05-04T23:59:59.999Z", "x", Outcome::Partial)});
    const std::string b = Write("b.jsonl",
                                {LineAt("2026-05-01T00:00:00.000Z", "y"),
                                 LineAt("2026-05-02T23:00:00.000Z", "y"),
                                 LineAt("2026-05-04T00:00:00.000Z", "y", Outcome::Failed)});
    RecordQuery query;
    query.files = {a, b};
    query.format = RecordFormat::Summary;
    EXPECT_EQ("2026-05-01 done 1 partial 0 failed 0\n"
              "2026-05-02 done 2 partial 0 failed 1\n"
              "2026-05-04 done 0 partial 1 failed 1\n",
              Query(query).out);
    // The span applies before the counting. Until 2026-05-04 drops both records of that day, the
    // one at midnight included, and since drops 2026-05-01, so one line is left.
    query.since = "2026-05-02";
    query.until = "2026-05-04";
    EXPECT_EQ("2026-05-02 done 2 partial 0 failed 1\n", Query(query).out);
}

TEST_F(RecordQueryTest, CsvHasTheHeaderThenARowPerRecord)
{
    // The station "-1" starts with a character that spreadsheets take as the start of a formula.
    // The row expected below has it as '-1, with an apostrophe in front. The empty error and
    // failure still keep their places between the commas, and rows end with "\r\n".
    const std::string file = Write("r.jsonl", {LineAt("2026-05-02T08:00:00.000Z", "-1")});
    RecordQuery query;
    query.files = {file};
    query.format = RecordFormat::Csv;
    EXPECT_EQ(
        "time,program,version,host,user,operation,port,description,vid,pid,serial,"
        "port_number,range,threshold,bytes,sent,outcome,error,duration_ms,unit,station,socket,"
        "batch,attempt,failure,operator,seq,id\r\n"
        "2026-05-02T08:00:00.000Z,tarvex-cli,1.0.0,bench-3,ana,program,/dev/ttyUSB0,"
        "FT232R USB UART,0403,6001,A50285BI,0,4g,250,40 F2 00 FA 00,5,done,,612,S/N 1042,'-1,"
        "S1,2,3,,Mia Chen,1,0f8e2c4a-1b3d-4e5f-8a6b-7c9d0e1f2a3b\r\n",
        Query(query).out);
}

TEST_F(RecordQueryTest, WhatIsNoRecordIsNamedAndSkippedAndTheRestPrinted)
{
    const std::string good1 = LineAt("2026-05-02T08:00:00.000Z", "one");
    const std::string good2 = LineAt("2026-05-02T09:00:00.000Z", "two");
    std::string noEnd = LineAt("2026-05-02T10:00:00.000Z", "torn");
    // Half of the line has lost the closing brace, as when a write was cut off, so it can no
    // longer be parsed as JSON.
    noEnd.resize(noEnd.size() / 2);
    const std::string file = m_dir.Path() + "/r.jsonl";
    WriteFile(file, good1 + "\n" + "{\"time\":1}\n\n" + std::string(2 << 20, 'x') + "\n" + good2 +
                        "\n" + noEnd);
    RecordQuery query;
    // The missing file and the folder come after the good file, and neither may stop its records
    // from being printed.
    query.files = {file, m_dir.Path() + "/missing.jsonl", m_dir.Path()};
    const QueryRun run = Query(query);
    EXPECT_EQ(good1 + "\n" + good2 + "\n", run.out);
    const std::vector<std::string> problems = {
        file + ":2: not a valid record: \"time\" is not a UTC time like 2026-12-16T01:02:03.456Z",
        file + ":3: not a valid record: an empty line",
        file + ":4: not a valid record: longer than 1048576 bytes",
        // The torn last line is short of its end: the reader stops one past it.
        file + ":6: not a valid record: not JSON (at byte " + std::to_string(noEnd.size() + 1) +
            ")",
        m_dir.Path() + "/missing.jsonl: cannot open: No such file or directory",
        m_dir.Path() + ": is a folder, not a record file",
    };
    // In the order met: the lines as the merge reads ahead, the files that cannot be opened
    // when the merge starts.
    std::vector<std::string> sorted = run.problems;
    // Sorting both sides leaves the order of the reports out of the test, so only the set of
    // messages and their wording is fixed.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = problems;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, sorted);
    // The count is of problems, not of records printed: six here, against two good lines.
    EXPECT_EQ(problems.size(), run.count);
}

// Appended by the library and read by it: what one writes, the other takes.
TEST_F(RecordQueryTest, AppendedRecordsReadBack)
{
    const std::string file = m_dir.Path() + "/records.jsonl";
    Record record = FullRecord();
    record.operation = RecordOperation::Zero;
    record.outcome = Outcome::Partial;
    // A line break inside a value has to be escaped in the file. Written raw, it would split the
    // record over two lines, and both would be reported as invalid.
    record.error = "two\nlines";
    // ASSERT, because comparing the output with the file proves nothing if an append failed.
    ASSERT_TRUE(AppendRecord(file, FullRecord()).ok);
    ASSERT_TRUE(AppendRecord(file, record).ok);
    RecordQuery query;
    query.files = {file};
    const QueryRun run = Query(query);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(run.problems.empty()) << run.problems.front();
    // Compared with the bytes of the file, not with lines built here, so the test holds whatever
    // exact text AppendRecord writes. Both records have the same time, so they must also keep
    // their order in the file.
    EXPECT_EQ(FileText(file), run.out);
}
// The file's records by seq; the lines between are what the cases vary. A gap is named once
// per file, whatever the span, when a record beside it is in the span.
TEST_F(RecordQueryTest, AGapInAFilesSequenceIsNamed)
{
    // All lines fall on 2026-12-16, one per hour, so the order in time is the order in the file
    // and only seq varies. No seq stands for an old record.
    auto at = [](int hour, std::optional<std::uint64_t> seq)
    {
        const std::string hh = (hour < 10 ? "0" : "") + std::to_string(hour);
        return LineOf({"2026-12-16T" + hh + ":00:00.000Z", "line 2", "U1", std::nullopt, seq});
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        // Only the start of the span varies, and the 17th lies after all the lines.
        std::optional<std::string> since;
        std::vector<std::string> problems; // after "FILE: ", or ":LINE: "
    };
    // A sequence is expected to begin at 1, so a first seq of 2 means record 1 is missing. Within
    // it each seq should be one more than the last: 1 then 4 gives records 2 to 3. An old record
    // resets this, so 1, old, 3 reports 1 to 2 and not just 2. A damaged line is reported twice,
    // as a line and as the gap it leaves.
    const std::vector<Case> cases = {
        {"whole", {at(1, 1), at(2, 2), at(3, 3)}, std::nullopt, {}},
        {"one lost", {at(1, 1), at(2, 2), at(3, 4)}, std::nullopt, {": record 3 is missing"}},
        {"two lost", {at(1, 1), at(2, 4)}, std::nullopt, {": records 2 to 3 are missing"}},
        {"the first lost", {at(1, 2), at(2, 3)}, std::nullopt, {": record 1 is missing"}},
        {"a damaged line in its place",
         {at(1, 1), "{}", at(3, 3)},
         std::nullopt,
         {":2: not a valid record: ", ": record 2 is missing"}},
        {"old records are outside the sequence",
         {at(1, std::nullopt), at(2, 1), at(3, std::nullopt), at(4, 1), at(5, 2)},
         std::nullopt,
         {}},
        {"after an old record the sequence starts again at 1",
         {at(1, 1), at(2, std::nullopt), at(3, 3)},
         std::nullopt,
         {": records 1 to 2 are missing"}},
        {"a gap before the span", {at(1, 1), at(2, 3), at(5, 4)}, "2026-12-17", {}},
        {"a gap at the span's edge", {at(1, 1), at(2, 3)}, "2026-12-16", {": record 2 is missing"}},
    };
    for (const Case& c : cases)
    {
        // Each case writes over the same file, so no lines of the case before are left.
        const std::string file = Write("gaps.jsonl", c.lines);
        RecordQuery query;
        query.files = {file};
        query.since = c.since;
        const QueryRun run = Query(query);
        // The loop below indexes run.problems by the expected size, so a difference must stop the
        // test here. That also skips the cases that follow.
        ASSERT_EQ(c.problems.size(), run.problems.size()) << c.what;
        // rfind from position 0 can match only at the start, so this asks whether the problem
        // begins with the expected text. The "{}" case needs that, as its expected text ends
        // before the reason.
        for (std::size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_EQ(0u, run.problems[i].rfind(file + c.problems[i], 0))
                << c.what << ": " << run.problems[i];
        EXPECT_EQ(c.problems.size(), run.count) << c.what;
    }
}

// A day at two stations and one without a name, with retries, a zero, a unit without an
// identifier, the next day, and a second file merged in.
TEST_F(RecordQueryTest, YieldAndFailuresPerUtcDayAndStation)
{
    // An empty optional: a name for "no failure" in the samples below.
    const std::optional<RecordFailure> done;
    const std::string a = Write(
        "a.jsonl",
        {
            // U1 fails twice, then is done: not first pass, final.
            LineOf({"2026-12-16T08:00:00.000Z", "line 2", "U1", RecordFailure::Busy}),
            LineOf({"2026-12-16T08:01:00.000Z", "line 2", "U1", RecordFailure::Unplugged}),
            LineOf({"2026-12-16T08:02:00.000Z", "line 2", "U1", done}),
            // U2 done at once; U3 done, then failed: first pass, not final.
            LineOf({"2026-12-16T08:03:00.000Z", "line 2", "U2", done}),
            LineOf({"2026-12-16T08:04:00.000Z", "line 2", "U3", done}),
            LineOf({"2026-12-16T08:05:00.000Z", "line 2", "U3", RecordFailure::Busy}),
            // Not units: a record without an identifier, and a zero.
            LineOf({"2026-12-16T08:06:00.000Z", "line 2", std::nullopt, RecordFailure::Denied}),
            LineOf({"2026-12-16T08:07:00.000Z", "line 2", "U9", RecordFailure::NotFound,
                    std::nullopt, RecordOperation::Zero}),
            // The next UTC day: U1 again counts anew.
            LineOf({"2026-12-17T00:00:00.000Z", "line 2", "U1", done}),
        });
    // U5 has no station and is reported under "-". U6 fails twice on one day, which is one unit in
    // the yield but two in the failures.
    const std::string b = Write(
        "b.jsonl",
        {
            LineOf({"2026-12-16T09:00:00.000Z", std::nullopt, "U5", RecordFailure::Interrupted}),
            LineOf({"2026-12-16T09:30:00.000Z", "Line 1", "U6", RecordFailure::WriteFailed}),
            LineOf({"2026-12-16T23:59:59.999Z", "Line 1", "U6", RecordFailure::WriteFailed}),
        });
    RecordQuery query;
    query.files = {a, b};
    query.format = RecordFormat::Yield;
    const QueryRun yield = Query(query);
    EXPECT_EQ(0u, yield.count);
    // Byte order: "-" before "L" before "l".
    EXPECT_EQ("2026-12-16 - units 1 first_pass 0 final 0\n"
              "2026-12-16 Line 1 units 1 first_pass 0 final 0\n"
              "2026-12-16 line 2 units 3 first_pass 2 final 2\n"
              "2026-12-17 line 2 units 1 first_pass 1 final 1\n",
              yield.out);

    // Failures count records, not units, so the two the yield left out appear here: denied from
    // the record without a unit and not_found from the zero. Busy 2 is one failure of U1 and one
    // of U3.
    query.format = RecordFormat::Failures;
    const QueryRun failures = Query(query);
    EXPECT_EQ("2026-12-16 - interrupted 1\n"
              "2026-12-16 Line 1 write_failed 2\n"
              "2026-12-16 line 2 busy 2\n"
              "2026-12-16 line 2 denied 1\n"
              "2026-12-16 line 2 not_found 1\n"
              "2026-12-16 line 2 unplugged 1\n",
              failures.out);

    // The span stays set for both reports. The only record from the 17th on is done, so the yield
    // has one line and the failures print nothing at all.
    query.since = "2026-12-17";
    query.format = RecordFormat::Yield;
    EXPECT_EQ("2026-12-17 line 2 units 1 first_pass 1 final 1\n", Query(query).out);
    query.format = RecordFormat::Failures;
    EXPECT_EQ("", Query(query).out);
}
} // namespace
