// tarvex-cli records push as a line runs it: the built program against a PostgreSQL server of the
// test's own (a Unix socket in a temporary folder, run by an unprivileged user), through unixODBC
// and the PostgreSQL Unicode driver. The table is counted with psql.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "records/RecordSamples.h"
#include "records/Record.h"
#include "records/RecordFile.h"
#include "support/OutOfProcess.h"
#include "support/TempDir.h"

namespace
{
using std::chrono::milliseconds;
using std::chrono::seconds;

const char* const kPassword = "Line2-S3cret";

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A record of its own for each n: its unit and time differ, so its line and its id do too.
Record NumberedRecord(int n)
{
    Record record = FullRecord();
    record.time = TimeFromMs(kSampleTimeMs + n * 1000LL);
    record.unit = "U-" + std::to_string(n);
    return record;
}

void WriteRecords(const std::string& path, int from, int count)
{
    std::string text;
    for (int n = from; n < from + count; ++n)
        text += RecordJsonLine(NumberedRecord(n)) + "\n";
    WriteFile(path, text);
}

// One server for the whole suite; each test starts from an empty database.
class PushTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>("tarvex-linedb");
        // Without the driver there is nothing to test, and no server is started.
        std::string driver;
        if (RunShell("sh " + Quoted(TARVEX_TEST_POSTGRES) + " driver", seconds(10), &driver) != 0)
        {
            s_refused = driver;
            return;
        }
        while (!driver.empty() && driver.back() == '\n')
            driver.pop_back();
        s_driver = driver;
        std::string said;
        if (RunShell("sh " + Quoted(TARVEX_TEST_POSTGRES) + " start " + Quoted(s_dir->Path()) +
                         " " + kPassword,
                     seconds(60), &said) != 0)
            s_refused = said.empty() ? "the server did not start" : said;
    }

    static void TearDownTestSuite()
    {
        if (s_refused.empty())
            StopServer();
        s_dir.reset();
    }

    void SetUp() override
    {
        if (!s_refused.empty())
            GTEST_SKIP() << s_refused;
        ASSERT_EQ(Sql("SET client_min_messages = warning; DROP TABLE IF EXISTS tarvex_records"),
                  "");
    }

    static void StopServer()
    {
        RunShell("sh " + Quoted(TARVEX_TEST_POSTGRES) + " stop " + Quoted(s_dir->Path()),
                 seconds(60));
    }

    static void StartServer()
    {
        std::string said;
        ASSERT_EQ(RunShell("sh " + Quoted(TARVEX_TEST_POSTGRES) + " start " +
                               Quoted(s_dir->Path()) + " " + kPassword,
                           seconds(60), &said),
                  0)
            << said;
    }

    static std::string Connection(const std::string& password = kPassword)
    {
        return "Driver=" + s_driver + ";Server=" + s_dir->Path() +
               ";Port=5432;Database=postgres;Uid=tarvex;Pwd=" + password;
    }

    // What psql prints for the statement, unaligned, without the line's end.
    static std::string Sql(const std::string& statement)
    {
        std::string out;
        RunShell("PGPASSWORD=" + std::string(kPassword) + " psql -X -q -A -t -h " +
                     Quoted(s_dir->Path()) + " -U tarvex -d postgres -c " + Quoted(statement),
                 seconds(30), &out);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    static int Rows()
    {
        const std::string count = Sql("SELECT COUNT(*) FROM tarvex_records");
        return count.find_first_not_of("0123456789") == std::string::npos && !count.empty()
                   ? std::stoi(count)
                   : -1;
    }

    // tarvex-cli records push with the arguments; its status, and its stdout and stderr.
    struct Run
    {
        int status = -1;
        std::string out;
        std::string err;
    };
    Run Push(const std::string& arguments) const
    {
        const std::string outFile = m_files.Path() + "/out";
        const std::string errFile = m_files.Path() + "/err";
        Run run;
        run.status = RunShell(Quoted(TARVEX_CLI) + " records push " + arguments + " >" +
                                  Quoted(outFile) + " 2>" + Quoted(errFile),
                              seconds(120));
        run.out = FileText(outFile);
        run.err = FileText(errFile);
        return run;
    }

    std::string File(const std::string& name) const { return m_files.Path() + "/" + name; }

    static std::unique_ptr<TempDir> s_dir;
    static std::string s_refused;
    static std::string s_driver;
    TempDir m_files{"tarvex-push"};
};

std::unique_ptr<TempDir> PushTest::s_dir;
std::string PushTest::s_refused;
std::string PushTest::s_driver;

// A push repeated finds every row there; a database that went away loses nothing and changes
// nothing local, and the push after its return brings exactly the rest.
TEST_F(PushTest, PushesEachRecordOnceAcrossRepeatsAndAnOutage)
{
    const std::string records = File("records.jsonl");
    WriteRecords(records, 0, 500);
    const std::string to = "--to " + Quoted(Connection()) + " " + Quoted(records);

    Run run = Push(to);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pushed 500, already there 0\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Rows(), 500);
    run = Push(to);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pushed 0, already there 500\n");
    EXPECT_EQ(Rows(), 500);
    EXPECT_EQ(Sql("SELECT unit, sent, to_char(time, 'YYYY-MM-DD HH24:MI:SS.MS'), error IS NULL "
                  "FROM tarvex_records WHERE unit = 'U-7'"),
              "U-7|5|2026-12-16 01:02:10.456|t");

    StopServer();
    for (int n = 500; n < 700; ++n)
        ASSERT_TRUE(AppendRecord(records, NumberedRecord(n)).ok);
    const std::string before = FileText(records);
    run = Push(to);
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot connect to the database"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Pwd=***"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kPassword), std::string::npos) << run.err;
    EXPECT_EQ(FileText(records), before);

    StartServer();
    run = Push(to);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pushed 200, already there 500\n");
    EXPECT_EQ(Rows(), 700);
    EXPECT_EQ(Sql("SELECT COUNT(DISTINCT unit) FROM tarvex_records"), "700");
}

// Two stations' pushes at the same time, the files overlapping by a hundred records: every row
// once, and the two counts add up.
TEST_F(PushTest, TwoPushesAtOnceNeverDuplicate)
{
    WriteRecords(File("a.jsonl"), 0, 1500);
    WriteRecords(File("b.jsonl"), 1400, 1500);
    const std::string to = Quoted(TARVEX_CLI) + " records push --to " + Quoted(Connection());
    std::string out;
    const int status = RunShell(to + " " + Quoted(File("a.jsonl")) + " >" + Quoted(File("a")) +
                                    " 2>&1 & " + to + " " + Quoted(File("b.jsonl")) + " >" +
                                    Quoted(File("b")) + " 2>&1 & wait %1 && wait %2",
                                seconds(120), &out);
    EXPECT_EQ(status, 0) << FileText(File("a")) << FileText(File("b"));
    EXPECT_EQ(Rows(), 2900);
    // "pushed N, already there M" twice: the N add up to the rows, the M to the overlap.
    int pushed = 0;
    int there = 0;
    for (const char* name : {"a", "b"})
    {
        int n = 0;
        int m = 0;
        ASSERT_EQ(std::sscanf(FileText(File(name)).c_str(), "pushed %d, already there %d", &n, &m),
                  2)
            << FileText(File(name));
        pushed += n;
        there += m;
    }
    EXPECT_EQ(pushed, 2900);
    EXPECT_EQ(there, 100);
}

// The password is in no output, even when it is wrong; a file can hold the connection string.
TEST_F(PushTest, WrongPasswordAndConnectionFile)
{
    const std::string records = File("records.jsonl");
    WriteRecords(records, 0, 3);
    const std::string wrong = "Wr0ng-Pa55word";
    Run run = Push("--to " + Quoted(Connection(wrong)) + " " + Quoted(records));
    EXPECT_EQ(run.status, 9);
    EXPECT_EQ(run.out.find(wrong), std::string::npos);
    EXPECT_EQ(run.err.find(wrong), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("password authentication failed"), std::string::npos) << run.err;
    EXPECT_EQ(Rows(), -1) << "no table made without a connection";

    WriteFile(File("line-db"), "# the line's database\n" + Connection() + "\n");
    run = Push("--to-file " + Quoted(File("line-db")) + " " + Quoted(records));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pushed 3, already there 0\n");
    EXPECT_EQ(Rows(), 3);

    WriteFile(File("empty"), "# nothing yet\n");
    run = Push("--to-file " + Quoted(File("empty")) + " " + Quoted(records));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("holds no connection string"), std::string::npos) << run.err;
}

// A table made before some keys existed gets their columns, and the rows keep their ids.
TEST_F(PushTest, ATableFromBeforeGetsTheColumnsOfNewerKeys)
{
    const std::string records = File("records.jsonl");
    WriteRecords(records, 0, 3);
    const std::string to = "--to " + Quoted(Connection()) + " " + Quoted(records);
    ASSERT_EQ(Push(to).status, 0);
    ASSERT_EQ(Sql("ALTER TABLE tarvex_records DROP COLUMN attempt"), "");
    WriteRecords(records, 0, 4);
    const Run run = Push(to);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "pushed 1, already there 3\n");
    EXPECT_EQ(Sql("SELECT COUNT(attempt) FROM tarvex_records"), "1");
}

// --watch sends what is appended within 2 s, waits out the database's absence and catches up
// when it is back, and SIGTERM ends it with 0.
TEST_F(PushTest, WatchPicksUpAppendsAndOutlastsAnOutage)
{
    const std::string records = File("records.jsonl");
    WriteRecords(records, 0, 10);
    const std::string log = File("watch.log");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const std::string connection = Connection();
        ::execl(TARVEX_CLI, TARVEX_CLI, "records", "push", "--watch", "--to", connection.c_str(),
                records.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    StartedChild watch(pid);
    const auto waitForRows = [&](int rows, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Rows() != rows && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(100));
        return Rows() == rows;
    };
    ASSERT_TRUE(waitForRows(10, seconds(20))) << FileText(log);
    for (int n = 10; n < 13; ++n)
    {
        ASSERT_TRUE(AppendRecord(records, NumberedRecord(n)).ok);
        const auto appended = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitForRows(n + 1, seconds(10))) << FileText(log);
        EXPECT_LT(std::chrono::steady_clock::now() - appended, seconds(2)) << "record " << n;
    }

    StopServer();
    std::this_thread::sleep_for(seconds(1)); // a look at the file while the server is away
    for (int n = 13; n < 20; ++n)
        ASSERT_TRUE(AppendRecord(records, NumberedRecord(n)).ok);
    std::this_thread::sleep_for(seconds(3)); // and a try or two to reach it
    StartServer();
    EXPECT_TRUE(waitForRows(20, seconds(30))) << FileText(log);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const std::optional<int> status = watch.Wait(milliseconds(15000));
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << FileText(log);
    const std::string said = FileText(log);
    EXPECT_NE(said.find("pushed 10, already there 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("pushed 1, already there 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("trying again"), std::string::npos) << said;
    EXPECT_EQ(said.find(kPassword), std::string::npos) << said;
}
} // namespace
