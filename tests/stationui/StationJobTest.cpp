// The job as the station reads it from its command line, and what is wrong with a job: told
// before any port is opened.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stationui/StationJob.h"
#include "support/TempDir.h"

namespace
{
// Splits at spaces only, with no quoting, so an argument that itself holds a space comes out as
// two words. A run of spaces yields no empty word, and an empty line yields no words.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    // The appended space ends the last word; without it "--port A" would give only "--port", as a
    // word is stored when a space follows it.
    for (const char c : line + " ")
        if (c == ' ')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
            word += c;
    return words;
}

TEST(StationJob, TheCommandLineIsReadAsTarvexCliStationTakesIt)
{
    const JobArguments read = ReadJobArguments(
        Words("--port /dev/ttyUSB0 --port usb:A1 --range 12g --threshold 250 "
              "--station line-3 --operator Mia --lot 40 --retry 2 --repeat --no-record"));
    // An empty English text means no error. The assertion stops the test here, as the fields below
    // are worth comparing only after a successful read.
    ASSERT_EQ("", read.error.english);
    EXPECT_TRUE(read.given);
    EXPECT_EQ((std::vector<std::string>{"/dev/ttyUSB0", "usb:A1"}), read.job.ports);
    EXPECT_EQ("12g", read.job.range);
    EXPECT_EQ("250", read.job.threshold);
    // An option that was not read shows up as the fallback and fails the comparison, instead of an
    // empty optional being dereferenced.
    EXPECT_EQ("line-3", read.job.station.value_or(""));
    EXPECT_EQ("Mia", read.job.operatorName.value_or(""));
    EXPECT_EQ(40u, read.job.lot.value_or(0));
    EXPECT_EQ(2u, read.job.retry);
    EXPECT_TRUE(read.job.repeat);
    EXPECT_FALSE(JobRecordPath(read.job).has_value());

    EXPECT_FALSE(ReadJobArguments({}).given) << "no arguments: the job dialog asks";
}

TEST(StationJob, AWrongJobIsToldWithItsReason)
{
    const TempDir dir("tarvex-station-job");
    const std::string fixture = dir.Path() + "/fixture.txt";
    // The second line lacks its "=", so the case that reads this fixture expects the path followed
    // by ":2:", with lines counted from one.
    std::ofstream(fixture) << "S1 = /dev/ttyUSB0\nS2 /dev/ttyUSB1\n";
    const std::string twice = dir.Path() + "/twice.txt";
    // Both names are well formed but bind the same device, so this fixture is refused for the
    // repetition and not for its syntax.
    std::ofstream(twice) << "S1 = /dev/ttyUSB0\nS2 = /dev/ttyUSB0\n";
    const struct
    {
        std::string line;
        std::string reason; // the start of what is told
    } cases[] = {
        {"--port A --fixture " + fixture + " --range 4g --threshold 250",
         "--fixture and --port exclude each other"},
        {"--range 4g --threshold 250", "the job names no socket"},
        {"--port A --range 8g --threshold 250", "--range must be 4g or 12g, not 8g"},
        {"--port A --threshold 250", "the job needs --range 4g or 12g"},
        {"--port A --range 4g --threshold 70000", "Invalid Trigger Value."},
        {"--port A --range 4g", "the job needs --threshold"},
        {"--port A --range 4g --threshold 250 --lot 0", "--lot takes the lot's size"},
        {"--port A --range 4g --threshold 250 --lot x", "--lot takes the lot's size"},
        {"--port A --range 4g --threshold 250 --retry 100", "--retry takes a whole number from 0"},
        {"--port A --range 4g --threshold 250 --record r --no-record",
         "--record and --no-record exclude each other"},
        {"--port A --range 4g --threshold 250 --wait", "the command line is not a job"},
        {"--fixture " + dir.Path() + "/none --range 4g --threshold 250", "cannot read the fixture"},
        {"--fixture " + fixture + " --range 4g --threshold 250", fixture + ":2:"},
        {"--fixture " + twice + " --range 4g --threshold 250", ""},
        {"--port A --port A --range 4g --threshold 250", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const JobArguments read = ReadJobArguments(Words(c.line));
        BothTexts wrong = read.error;
        std::vector<JobSocket> sockets;
        // Reading and checking are two stages, and a job may fail in either. The check runs only
        // on a job that was read without error, so the text compared is from the first stage that
        // objects.
        if (wrong.Empty())
            wrong = CheckJob(read.job, sockets, dir.Path());
        EXPECT_FALSE(wrong.Empty());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test: a reason found further on gives npos, not 0. An empty reason matches any
        // text, so those rows rely on the expectation above.
        EXPECT_EQ(0u, wrong.english.rfind(c.reason, 0)) << wrong.english;
        EXPECT_TRUE(sockets.empty());
    }
}

TEST(StationJob, TheSocketsAreTheFixturesOrThePortsInTheirPlaces)
{
    const TempDir dir("tarvex-station-job");
    const std::string fixture = dir.Path() + "/fixture.txt";
    // The comment line yields no socket and S2 is left out on purpose: S3 lands at index 1 and
    // keeps its own name, so names are not derived from positions here.
    std::ofstream(fixture) << "# bench 3\nS1 = usb:A1\nS3 = usb-path:1-1.3\n";
    std::vector<JobSocket> sockets;
    StationJob job =
        ReadJobArguments(Words("--fixture " + fixture + " --range 4g --threshold 9")).job;
    ASSERT_EQ("", CheckJob(job, sockets, dir.Path()).english);
    ASSERT_EQ(2u, sockets.size());
    EXPECT_EQ("S3", sockets[1].name);
    EXPECT_EQ("usb-path:1-1.3", sockets[1].binding);

    job = ReadJobArguments(Words("--port usb:A1 --port usb:B2 --range 4g --threshold 9")).job;
    // The vector still holds the two fixture sockets. A size of 2 afterwards, not 4, shows that
    // the check replaces the list instead of appending to it.
    ASSERT_EQ("", CheckJob(job, sockets, dir.Path()).english);
    ASSERT_EQ(2u, sockets.size());
    // Ports bring no names, so each is named by its place counted from one: index 1 is "2".
    EXPECT_EQ("2", sockets[1].name);
    EXPECT_EQ("usb:B2", sockets[1].binding);
}
} // namespace
