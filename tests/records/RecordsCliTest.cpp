// tarvex-cli records in-process, through RunCli with string streams: the arguments it takes,
// the default file, and the exit statuses.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordSamples.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "common/Diagnostic.h"
#include "records/RecordFile.h"
#include "support/TempDir.h"

namespace
{
using Args = std::vector<std::string>;

struct CliRun
{
    int status = -1;
    std::string out;
    std::string err;
};

class RecordsCliTest : public testing::Test
{
protected:
    RecordsCliTest() { DiagnosticProgramName() = "tarvex-cli"; }
    ~RecordsCliTest() override { DiagnosticProgramName() = "tarvex-programmer"; }

    CliRun Cli(const Args& args)
    {
        std::ostringstream out;
        std::ostringstream err;
        CliContext context{out, err, "/nonexistent"};
        CliRun run;
        run.status = RunCli(args, context).status;
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    TempDir m_dir{"records-cli"};
    ScopedEnv m_state{"XDG_STATE_HOME", m_dir.Path() + "/state"};
};

TEST_F(RecordsCliTest, ArgumentsAreTakenOrRefusedAsTheUsageShows)
{
    struct Case
    {
        Args args;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{"records"}, true},
        {{"records", "a.jsonl", "b.jsonl"}, true},
        {{"records", "--csv", "a.jsonl"}, true},
        {{"records", "--summary", "--since", "2026-01-01", "--until=2026-02-01"}, true},
        {{"records", "list"}, true}, // a file named list
        {{"records", "--csv", "--summary"}, false},
        {{"records", "--since", "2026-1-1"}, false},
        {{"records", "--until", "2026-02-30"}, false},
        {{"records", "--since"}, false},
        {{"records", "--json"}, false},
        {{"records", "--port", "x"}, false},
        {{"records", "--from-settings"}, false},
        {{"list", "--csv"}, false},
        {{"zero", "--port", "x", "--since", "2026-01-01"}, false},
        {{"program", "--from-settings", "--summary"}, false},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        const ParsedArguments parsed = ParseArguments(c.args);
        EXPECT_EQ(c.ok, parsed.ok) << line << "-> " << parsed.error;
        if (!c.ok)
        {
            const CliRun run = Cli(c.args);
            EXPECT_EQ(2, run.status) << line;
            EXPECT_EQ(0u, run.err.rfind("tarvex-cli: " + parsed.error + "\nUsage:", 0))
                << line << "-> " << run.err;
        }
    }
    const ParsedArguments parsed =
        ParseArguments({"records", "a", "--since=2026-01-01", "b", "--summary"});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ((Args{"a", "b"}), parsed.options.recordFiles);
    EXPECT_EQ("2026-01-01", parsed.options.since.value_or(""));
    EXPECT_TRUE(parsed.options.summary);
    EXPECT_NE(std::string::npos, HelpText().find("tarvex-cli records [FILE...]"));
}

TEST_F(RecordsCliTest, WithoutAFileTheDefaultIsReadAndItsAbsenceIsNoError)
{
    for (const Args& args : {Args{"records"}, Args{"records", "--csv"}, Args{"records", "--summary"}})
    {
        const CliRun run = Cli(args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("", run.err);
    }

    const std::string path = m_dir.Path() + "/state/tarvex-programmer/records.jsonl";
    ASSERT_EQ(path, DefaultRecordPath());
    ASSERT_TRUE(AppendRecord(path, FullRecord()).ok);
    const CliRun all = Cli({"records"});
    EXPECT_EQ(0, all.status) << all.err;
    EXPECT_EQ(RecordJsonLine(FullRecord()) + "\n", all.out);
    const CliRun summary = Cli({"records", "--summary"});
    EXPECT_EQ("2026-12-16 done 1 partial 0 failed 0\n", summary.out);
}

TEST_F(RecordsCliTest, ProblemsAreNamedTheRestPrintedAndTheStatusIsOne)
{
    const std::string good = RecordJsonLine(FullRecord());
    const std::string file = m_dir.Path() + "/r.jsonl";
    WriteFile(file, "[]\n" + good + "\n");
    const std::string missing = m_dir.Path() + "/missing.jsonl";

    const CliRun run = Cli({"records", file, missing});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(good + "\n", run.out);
    EXPECT_NE(std::string::npos,
              run.err.find("tarvex-cli: " + file + ":1: not a valid record: not a JSON object\n"))
        << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("tarvex-cli: " + missing + ": cannot open: No such file or directory\n"))
        << run.err;

    const CliRun clean = Cli({"records", "--since", "2026-12-17", file});
    EXPECT_EQ(1, clean.status) << "the invalid line still counts, whatever the span";
    EXPECT_EQ("", clean.out);
}
} // namespace
