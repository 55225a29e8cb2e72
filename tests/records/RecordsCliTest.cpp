// tarvex-cli records in-process, through RunCli with string streams: the arguments it takes,
// the default file, and the exit statuses.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // Starts at a value that no test expects, so it cannot pass for a real exit status.
    int status = -1;
    std::string out;
    std::string err;
};

class RecordsCliTest : public testing::Test
{
protected:
    // The program name is state shared by the whole process and starts each message, so the
    // "tarvex-cli: " expected below depends on it. The destructor sets the other name for tests
    // that run later in the same process.
    RecordsCliTest() { DiagnosticProgramName() = "tarvex-cli"; }
    ~RecordsCliTest() override { DiagnosticProgramName() = "tarvex-programmer"; }

    // Keeps output and error text apart, so a test can show that problems do not get mixed into
    // the records.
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
    // Declared after m_dir because its value is built from it, and members are initialised in that
    // order. It is also destroyed first, so the variable is restored before m_dir goes. With it
    // the default record file lies in the test's folder, not among the user's own records.
    ScopedEnv m_state{"XDG_STATE_HOME", m_dir.Path() + "/state"};
};

TEST_F(RecordsCliTest, ArgumentsAreTakenOrRefusedAsTheUsageShows)
{
    struct Case
    {
        Args args;
        bool ok;
    };
    // The refused ones fall into a few kinds: two formats at once, a date without its zeros
    // (2026-1-1) or not in the calendar (2026-02-30), an option without a value or with an empty
    // one, and an option that belongs to another command. A new option needs a case with its own
    // command and one with a wrong command.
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
        {{"records", "--yield"}, true},
        {{"records", "--failures", "--since", "2026-01-01", "a.jsonl", "b.jsonl"}, true},
        {{"records", "--yield", "--failures"}, false},
        {{"records", "--csv", "--yield"}, false},
        {{"records", "--summary", "--failures"}, false},
        {{"records", "--operator", "Mia"}, false},
        {{"list", "--yield"}, false},
        {{"program", "--from-settings", "--operator", "Mia Chen"}, true},
        {{"zero", "--port", "x", "--operator=Mia Chen"}, true},
        {{"station", "--from-settings", "--operator"}, false},
        {{"station", "--from-settings", "--operator="}, false},
        {{"list", "--operator", "Mia"}, false},
    };
    for (const Case& c : cases)
    {
        // Only for the failure messages, to tell which arguments went wrong.
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        const ParsedArguments parsed = ParseArguments(c.args);
        EXPECT_EQ(c.ok, parsed.ok) << line << "-> " << parsed.error;
        // Only refused arguments are run. Accepted ones such as program or zero would go on to
        // carry out the command.
        if (!c.ok)
        {
            const CliRun run = Cli(c.args);
            // Wrong arguments give 2, apart from the 1 for problems in the records. The error text
            // must come first and the usage right after it.
            EXPECT_EQ(2, run.status) << line;
            EXPECT_EQ(0u, run.err.rfind("tarvex-cli: " + parsed.error + "\nUsage:", 0))
                << line << "-> " << run.err;
        }
    }
    // Files and options may be mixed: a and b stand on either side of --since and must both be
    // kept, in that order.
    const ParsedArguments parsed = ParseArguments(
        {"records", "a", "--since=2026-01-01", "b", "--summary"});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ((Args{"a", "b"}), parsed.options.recordFiles);
    // value_or turns a missing date into a plain mismatch, where reading an empty optional would
    // be undefined.
    EXPECT_EQ("2026-01-01", parsed.options.since.value_or(""));
    EXPECT_TRUE(parsed.options.summary);
    EXPECT_NE(std::string::npos, HelpText().find("tarvex-cli records [FILE...]"));
}

TEST_F(RecordsCliTest, WithoutAFileTheDefaultIsReadAndItsAbsenceIsNoError)
{
    // Must run before the append below, while the default file does not exist yet. Even --csv
    // prints nothing then, not so much as its header.
    for (const Args& args :
         {Args{"records"}, Args{"records", "--csv"}, Args{"records", "--summary"}})
    {
        const CliRun run = Cli(args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("", run.err);
    }

    const std::string path = m_dir.Path() + "/state/tarvex-programmer/records.jsonl";
    // ASSERT before the append: it proves that the default lies in the test's folder, so the runs
    // below read the file written here. The test makes no folders under state itself.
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
    // "[]" is valid JSON but not an object, so this reaches a different check from text that
    // cannot be parsed.
    WriteFile(file, "[]\n" + good + "\n");
    const std::string missing = m_dir.Path() + "/missing.jsonl";

    const CliRun run = Cli({"records", file, missing});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(good + "\n", run.out);
    // Searched for within the error text, so the order of the two problems is left open.
    EXPECT_NE(std::string::npos,
              run.err.find("tarvex-cli: " + file + ":1: not a valid record: not a JSON object\n"))
        << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("tarvex-cli: " + missing + ": cannot open: No such file or directory\n"))
        << run.err;

    // The good record is from the 16th and falls outside the span, so nothing is printed. The bad
    // line has no time to compare with the span and still makes the status 1.
    const CliRun clean = Cli({"records", "--since", "2026-12-17", file});
    EXPECT_EQ(1, clean.status) << "the invalid line still counts, whatever the span";
    EXPECT_EQ("", clean.out);

    // A record lost between seq 1 and 4: named, the rest printed, status 1.
    Record fourth = FullRecord();
    // Same time as the first record, so only seq tells them apart. The summary counts the two that
    // are there, and the gap goes to the error text alone.
    fourth.seq = 4;
    const std::string gapped = m_dir.Path() + "/gapped.jsonl";
    WriteFile(gapped, good + "\n" + RecordJsonLine(fourth) + "\n");
    const CliRun gap = Cli({"records", "--summary", gapped});
    EXPECT_EQ(1, gap.status);
    EXPECT_EQ("2026-12-16 done 2 partial 0 failed 0\n", gap.out);
    EXPECT_EQ("tarvex-cli: " + gapped + ": records 2 to 3 are missing\n", gap.err);
}
} // namespace

// A file kept from before the socket, batch and attempt keys, read beside one written now: the
// old records print as they were written (those fields empty in CSV), read back the same, and
// count in the summary.
TEST_F(RecordsCliTest, OldRecordsWithoutTheLaterKeysReadBesideNewOnes)
{
    // Besides the three keys named above, failure, operator, seq and id are absent too. The nulls
    // are different: those keys were written, with no value.
    const std::string oldLine =
        R"({"time":"2026-12-15T08:00:00.000Z","program":"tarvex-cli","version":"1.0.0",)"
        R"("host":"bench-3","user":"ana","operation":"zero","port":"/dev/ttyUSB1",)"
        R"("description":null,"vid":null,"pid":null,"serial":null,"port_number":null,)"
        R"("range":null,"threshold":null,"bytes":"40 A7","sent":0,"outcome":"failed",)"
        R"("error":"cannot open /dev/ttyUSB1","duration_ms":3,"unit":"U7","station":null})";
    const std::string oldFile = m_dir.Path() + "/old.jsonl";
    WriteFile(oldFile, oldLine + "\n");
    const std::string newFile = m_dir.Path() + "/new.jsonl";
    ASSERT_TRUE(AppendRecord(newFile, FullRecord()).ok);
    const std::string newLine = RecordJsonLine(FullRecord());

    // The new file is named first, yet the old record is printed first, since it is a day earlier.
    // Status 0 also shows that a record without seq is not taken for a gap.
    const CliRun json = Cli({"records", newFile, oldFile});
    EXPECT_EQ(0, json.status) << json.err;
    EXPECT_EQ(oldLine + "\n" + newLine + "\n", json.out);

    // In CSV a null and an absent key look alike. After U7 come eight empty fields: station, which
    // is null, and the seven later keys the old line lacks.
    const CliRun csv = Cli({"records", "--csv", newFile, oldFile});
    EXPECT_EQ(0, csv.status) << csv.err;
    EXPECT_EQ("time,program,version,host,user,operation,port,description,vid,pid,serial,"
              "port_number,range,threshold,bytes,sent,outcome,error,duration_ms,unit,station,"
              "socket,batch,attempt,failure,operator,seq,id\r\n"
              "2026-12-15T08:00:00.000Z,tarvex-cli,1.0.0,bench-3,ana,zero,/dev/ttyUSB1,,,,,,,,"
              "40 A7,0,failed,cannot open /dev/ttyUSB1,3,U7,,,,,,,,\r\n"
              "2026-12-16T01:02:03.456Z,tarvex-cli,1.0.0,bench-3,ana,program,/dev/ttyUSB0,"
              "FT232R USB UART,0403,6001,A50285BI,0,4g,250,40 F2 00 FA 00,5,done,,612,S/N 1042,"
              "line 2,S1,2,3,,Mia Chen,1,0f8e2c4a-1b3d-4e5f-8a6b-7c9d0e1f2a3b\r\n",
              csv.out);

    // The files are now given the other way round, and the days still come out in date order.
    const CliRun summary = Cli({"records", "--summary", oldFile, newFile});
    EXPECT_EQ(0, summary.status) << summary.err;
    EXPECT_EQ("2026-12-15 done 0 partial 0 failed 1\n"
              "2026-12-16 done 1 partial 0 failed 0\n",
              summary.out);

    // Some of the later keys without the others is a damaged line, not an old one.
    nlohmann::ordered_json torn = nlohmann::ordered_json::parse(newLine);
    torn.erase("batch");
    const std::string tornFile = m_dir.Path() + "/torn.jsonl";
    WriteFile(tornFile, torn.dump() + "\n");
    const CliRun refused = Cli({"records", tornFile});
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("", refused.out);
    EXPECT_EQ("tarvex-cli: " + tornFile + ":1: not a valid record: no \"batch\"\n", refused.err);
}
