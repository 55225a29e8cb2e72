// Appending records to a real file in a temporary folder: the folders it makes, whole lines
// from several processes at once, and the reasons when the system refuses. Also where the
// default file is and who ran the operation.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RecordSamples.h"
#include "records/RecordFile.h"
#include "records/RecordLine.h"
#include "records/RecordQuery.h"
#include "support/OutOfProcess.h"
#include "support/TempDir.h"

namespace
{
// Drives AppendRecord against real files and checks what it leaves behind: the bytes, the modes of
// file and folders, the seq a record takes and the text of a refusal. A typical test makes a fresh
// TempDir, seeds the file or leaves it missing, appends FullRecord(), then compares the file's
// text or reads its lines back through ReadRecordLine. Forked children and threads append to one
// shared file to show that neither lines nor numbers collide. A child reports only through its
// exit status, because its assertions would not reach the parent. Umask, environment and size
// limit belong to the whole process, so a change to them is confined to a few lines, a scope or a
// child.
mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    // Keeps the permission bits with setuid, setgid and sticky and drops the file type, so a
    // sticky folder open to all gives 01777. A path that stat cannot read gives 0, which equals
    // none of the modes expected here.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(RecordFile, AppendsALineAfterTheOthersMakingPrivateFoldersForIt)
{
    const TempDir dir("records-file");
    // Neither state nor tarvex-programmer exists yet, so the first append has to make two levels
    // of folders before it can open the file.
    const std::string path = dir.Path() + "/state/tarvex-programmer/records.jsonl";
    // The umask is fixed because the modes below depend on it, and put back before the first
    // ASSERT, which would leave the test early and let 022 reach the tests after it.
    const mode_t oldMask = ::umask(022);

    Record first = FullRecord();
    Record second = FullRecord();
    // The second record differs in outcome, sent and error, so the comparison below also shows
    // that the two lines stand in the order of the calls.
    second.outcome = Outcome::Failed;
    second.sent = 0;
    second.error = "cannot open";
    const RecordWriteResult one = AppendRecord(path, first);
    const RecordWriteResult two = AppendRecord(path, second);
    ::umask(oldMask);

    ASSERT_TRUE(one.ok) << one.reason;
    ASSERT_TRUE(two.ok) << two.reason;
    // FullRecord() carries seq 1, and both records were passed in with it. The append numbers by
    // the file and not by the caller, so the expected text needs 2 here.
    second.seq = 2; // the file's second record
    EXPECT_EQ(RecordJsonLine(first) + "\n" + RecordJsonLine(second) + "\n", FileText(path));
    // A folder made with 0777 under umask 022 would come out as 0755. 0700 therefore shows that
    // the folders are asked for as private and do not owe it to the umask.
    EXPECT_EQ(0700u, ModeOf(dir.Path() + "/state"));
    EXPECT_EQ(0700u, ModeOf(dir.Path() + "/state/tarvex-programmer"));
    // 0666 less the umask: a station's shared folder lets every user append.
    EXPECT_EQ(0644u, ModeOf(path));
}

TEST(RecordFile, AFolderThatExistsKeepsItsMode)
{
    const TempDir dir("records-file");
    const std::string shared = dir.Path() + "/station";
    ASSERT_EQ(0, ::mkdir(shared.c_str(), 0777));
    // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod sets the exact mode,
    // sticky bit included, that the append must leave alone.
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    const RecordWriteResult result = AppendRecord(shared + "/records.jsonl", FullRecord());
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(01777u, ModeOf(shared));
}

// Writes before into the file at path (nothing: no file), then appends FullRecord() to it.
testing::AssertionResult AppendAfter(const std::string& path, const std::string& before)
{
    // WriteFile is skipped for an empty text, so the append meets a missing file and has to create
    // it.
    if (!before.empty())
        WriteFile(path, before);
    const RecordWriteResult result = AppendRecord(path, FullRecord());
    return result.ok ? testing::AssertionSuccess() : testing::AssertionFailure() << result.reason;
}

// A record after a last line without its end (a crash, a power cut, another writer's full disk)
// starts a line of its own: the torn line stays for the reader to name, and the record counts.
TEST(RecordFile, ARecordAfterATornLineStartsALineOfItsOwn)
{
    // Lines from before seq: the record appended after them is the first of the sequence.
    Record firstRecord = FullRecord();
    // The stations tell the two seeded lines apart from each other and from the appended record,
    // so a line lost or swapped shows in the byte comparison.
    firstRecord.station = "first";
    firstRecord.seq.reset();
    Record secondRecord = FullRecord();
    secondRecord.station = "second";
    secondRecord.seq.reset();
    const std::string first = RecordJsonLine(firstRecord);
    const std::string whole = first + "\n" + RecordJsonLine(secondRecord) + "\n";
    // FullRecord()'s own seq 1 is also what the append must assign in every row, since no line
    // seeded here has a seq to count on from.
    const std::string appended = RecordJsonLine(FullRecord()) + "\n";

    struct Case
    {
        const char* what;
        std::string before;
        bool torn;            // a line end must come first
        std::string summary;  // what the records' summary counts afterwards
        std::size_t problems; // lines named as no record
    };
    // For the second line cut short, first.size() + 11 keeps the first line, its line end and 10
    // bytes of the second. The append must add a line end before its record: the first line and
    // the new one count as done 2, and the 10 bytes are the one problem. A carriage return alone
    // does not end a line, so it too needs the line end, yet the reader still accepts that line.
    const std::vector<Case> cases = {
        {"an empty file", "", false, "2026-12-16 done 1 partial 0 failed 0\n", 0},
        {"one byte", whole.substr(0, 1), true, "2026-12-16 done 1 partial 0 failed 0\n", 1},
        {"150 bytes", whole.substr(0, 150), true, "2026-12-16 done 1 partial 0 failed 0\n", 1},
        {"a line without its end", first, true, "2026-12-16 done 2 partial 0 failed 0\n", 0},
        {"a line ending in a carriage return alone", first + "\r", true,
         "2026-12-16 done 2 partial 0 failed 0\n", 0},
        {"a whole line", first + "\n", false, "2026-12-16 done 2 partial 0 failed 0\n", 0},
        {"a second line cut short", whole.substr(0, first.size() + 11), true,
         "2026-12-16 done 2 partial 0 failed 0\n", 1},
        {"two whole lines", whole, false, "2026-12-16 done 3 partial 0 failed 0\n", 0},
    };
    // Were the line shorter, the 150-byte cut would take in a whole record and the row would
    // expect the wrong counts.
    ASSERT_GT(first.size(), 150u) << "the 150-byte cut must fall inside the first line";
    for (const Case& c : cases)
    {
        const TempDir dir("records-file");
        const std::string path = dir.Path() + "/records.jsonl";
        ASSERT_TRUE(AppendAfter(path, c.before)) << c.what;
        // Comparing all bytes shows both that the seeded text was not touched and that an extra
        // line end is added only where the last line lacked one.
        EXPECT_EQ(c.before + (c.torn ? "\n" : "") + appended, FileText(path)) << c.what;

        RecordQuery query;
        query.files = {path};
        query.format = RecordFormat::Summary;
        std::ostringstream summary;
        // The reader's view is checked as well as the bytes. The callback drops the details of
        // each problem because the returned number is enough here.
        const std::size_t problems = WriteRecords(query, summary, [](const RecordProblem&) {});
        EXPECT_EQ(c.summary, summary.str()) << c.what;
        EXPECT_EQ(c.problems, problems) << c.what;
    }
}

// Several processes append at once to a file that starts as start (none: no file), with the
// same check after: every line is whole and each is there exactly once, after start's line.
void AppendFromSeveralProcesses(const std::string& start)
{
    const TempDir dir("records-file");
    const std::string path = dir.Path() + "/records.jsonl";
    if (!start.empty())
        WriteFile(path, start);
    // Four children with 100 records each give the 400 lines and the seq range 1 to 400 checked at
    // the end.
    constexpr int kChildren = 4;
    constexpr int kEach = 100;
    // Lines far longer than a pipe's atomic write, so that mixing would show.
    const std::string padding(6000, 'x');

    std::vector<pid_t> children;
    for (int child = 0; child < kChildren; ++child)
    {
        // From here the child runs a copy of the test. It leaves through _exit, so that no
        // destructor or exit handler of the parent's objects runs a second time in the child.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0) << "fork failed";
        if (pid == 0)
        {
            Record record = FullRecord();
            record.description = padding;
            // Station and unit together identify a record: the station names the child, the unit
            // its turn from 0 to 99. The checks below find a lost or doubled record by this pair.
            record.station = "child " + std::to_string(child);
            for (int n = 0; n < kEach; ++n)
            {
                record.unit = std::to_string(n);
                // The first refused append ends the child with status 1, which the parent reports
                // by pid after waiting.
                if (!AppendRecord(path, record).ok)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children)
    {
        StartedChild child(pid);
        // Waiting has a limit, so that children blocking each other on the file fail the test and
        // do not hang the run. No status means the limit passed.
        const std::optional<int> status = child.Wait(std::chrono::seconds(50));
        if (!status)
            FAIL() << "child " << pid << " did not end within 50 s";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "child " << pid;
    }

    const std::string text = FileText(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    // Units are collected per station. insert().second is false for a value already there, which
    // is how a repeated record or a repeated seq is noticed.
    std::map<std::string, std::set<std::string>> seen;
    std::set<std::uint64_t> seqs;
    int lines = 0;
    std::vector<std::string> all = FileLines(path);
    // The seeded text has no line end of its own, so the first append must have closed it. It
    // stands as line one and is taken out before counting, since it is no record.
    if (!start.empty())
    {
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(start, all.front()) << "the torn line stays as it was";
        all.erase(all.begin());
    }
    for (const std::string& line : all)
    {
        ++lines;
        const RecordLineCheck check = ReadRecordLine(line);
        if (!check.record)
            FAIL() << "line " << lines << ": " << check.why;
        const std::string station = check.record->Object()["station"];
        const std::string unit = check.record->Object()["unit"];
        EXPECT_TRUE(seen[station].insert(unit).second) << station << " " << unit << " twice";
        // Has to be an ASSERT: the next line dereferences seq.
        ASSERT_TRUE(check.record->seq) << "line " << lines;
        EXPECT_TRUE(seqs.insert(*check.record->seq).second) << "seq " << *check.record->seq;
    }
    EXPECT_EQ(kChildren * kEach, lines);
    // Each record took the one before it's seq + 1 under the lock: 1 to 400, none twice.
    ASSERT_FALSE(seqs.empty());
    EXPECT_EQ(1u, *seqs.begin());
    // With 400 lines, no seq twice, the lowest 1 and the highest 400, no number can be missing in
    // between.
    EXPECT_EQ(static_cast<std::uint64_t>(kChildren * kEach), *seqs.rbegin());
    EXPECT_EQ(static_cast<std::size_t>(kChildren), seen.size());
    for (const auto& [station, units] : seen)
        EXPECT_EQ(static_cast<std::size_t>(kEach), units.size()) << station;
}

TEST(RecordFile, ConcurrentAppendsFromSeveralProcessesLeaveWholeLines)
{
    {
        // The inner braces end this trace before the second run, so a failure there is not
        // reported under both names.
        SCOPED_TRACE("a new file");
        AppendFromSeveralProcesses("");
    }
    SCOPED_TRACE("after a torn line");
    // This text is cut inside the time and has no line end, so whichever child comes first must
    // close it while the others wait to append.
    AppendFromSeveralProcesses(R"({"time":"2026-12-16T01:)");
}

// Threads are tried apart from processes because a lock owned by a process as a whole would not
// hold its own threads back from each other.
TEST(RecordFile, ThreadsAppendingAtOnceEachTakeTheNextSeq)
{
    const TempDir dir("records-file");
    const std::string path = dir.Path() + "/records.jsonl";
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    // Appends run on several threads, so refusals are counted in an atomic and checked once, after
    // all threads are joined.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < kEach; ++n)
                    if (!AppendRecord(path, FullRecord()).ok)
                        ++failed;
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failed.load());
    std::vector<std::uint64_t> seqs;
    std::set<std::string> ids;
    for (const std::string& line : FileLines(path))
    {
        const RecordLineCheck check = ReadRecordLine(line);
        ASSERT_TRUE(check.record && check.record->seq) << line;
        seqs.push_back(*check.record->seq);
    }
    // Holds 1 to 200. Comparing it with the seqs as read is stricter than the check for processes:
    // the numbers must also rise in the order of the lines.
    std::vector<std::uint64_t> expected(static_cast<std::size_t>(kThreads) * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(expected, seqs) << "in the file's order, without a repeat or a gap";
}

// The record appended takes the last line's seq + 1; a last line that is no record stands for a
// lost one (seq + 2 after the line before it); after a line without seq the sequence starts at 1.
TEST(RecordFile, TheNextSeqFollowsTheFilesLastLine)
{
    // Builds a line with the seq given, or with null for none. Padding stretches the description
    // to make a line longer than one read from the end of the file.
    auto line = [](std::optional<std::uint64_t> seq, std::size_t padding = 0)
    {
        Record record = FullRecord();
        record.seq = seq;
        if (padding > 0)
            record.description = std::string(padding, 'p');
        return RecordJsonLine(record);
    };
    struct Case
    {
        const char* what;
        std::string before;
        std::optional<std::uint64_t> seq;
    };
    const std::string old = line(std::nullopt);
    // Seq 41 followed by a torn or damaged line gives 43, since 42 is left for the lost record.
    // The object {} is valid JSON but no record, so it counts as damaged. A torn line alone gives
    // 1 although it was built with seq 9: there is no whole line before it to count from.
    const std::vector<Case> cases = {
        {"no file yet", "", 1},
        {"a line from before seq", old + "\n", 1},
        {"seq 41", old + "\n" + line(41) + "\n", 42},
        {"seq 41 without its line end", line(41), 42},
        {"seq 41, then a torn line", line(41) + "\n" + line(42).substr(0, 90), 43},
        {"seq 41, then a damaged line", line(41) + "\n{}\n", 43},
        {"a line without seq, then a damaged line", old + "\n{}\n", 1},
        {"seq 41, then a line from before seq", line(41) + "\n" + old + "\n", 1},
        {"seq 41 on a line longer than a read", line(40) + "\n" + line(41, 200000) + "\n", 42},
        {"a torn line alone", line(9).substr(0, 90), 1},
    };
    for (const Case& c : cases)
    {
        const TempDir dir("records-file");
        const std::string path = dir.Path() + "/records.jsonl";
        ASSERT_TRUE(AppendAfter(path, c.before)) << c.what;
        const std::vector<std::string> lines = FileLines(path);
        ASSERT_FALSE(lines.empty()) << c.what;
        // The last line is the appended one, whatever was seeded before it.
        const RecordLineCheck check = ReadRecordLine(lines.back());
        ASSERT_TRUE(check.record) << c.what << ": " << check.why;
        EXPECT_EQ(c.seq, check.record->seq) << c.what;
    }
}

// When the system refuses, the reason names the file and the system's reason, on one line.
TEST(RecordFile, ARefusalNamesTheFileAndTheSystemsReason)
{
    const TempDir dir("records-file");
    const std::string plainFile = dir.Path() + "/plain";
    WriteFile(plainFile, "not a folder\n");
    const std::string locked = dir.Path() + "/locked";
    // Mode 0500 lets the owner list and enter the folder but make nothing in it, which is what the
    // permission rows need.
    ASSERT_EQ(0, ::mkdir(locked.c_str(), 0500));

    struct Case
    {
        std::string path;
        std::string reason;
        const char* skip; // why the row cannot run here, or nullptr
    };
    const bool root = ::geteuid() == 0;
    const bool full = ::access("/dev/full", W_OK) == 0;
    // The rows fail at different steps. Directly under the plain file the open is refused, one
    // level deeper the making of the folder is, and /dev/full opens but refuses each write with no
    // space left.
    const std::vector<Case> cases = {
        {plainFile + "/records.jsonl", plainFile + "/records.jsonl: cannot open: Not a directory",
         nullptr},
        {plainFile + "/sub/records.jsonl",
         plainFile + "/sub/records.jsonl: cannot make the folder " + plainFile +
             "/sub: Not a directory",
         nullptr},
        {locked + "/records.jsonl", locked + "/records.jsonl: cannot open: Permission denied",
         root ? "root may write into a folder of mode 0500" : nullptr},
        {locked + "/new/records.jsonl",
         locked + "/new/records.jsonl: cannot make the folder " + locked +
             "/new: Permission denied",
         root ? "root may write into a folder of mode 0500" : nullptr},
        {"/dev/full", "/dev/full: cannot write: No space left on device",
         full ? nullptr : "/dev/full is missing or not writable"},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases)
    {
        if (c.skip)
        {
            skipped.push_back(c.path + ": " + c.skip);
            continue;
        }
        const RecordWriteResult result = AppendRecord(c.path, FullRecord());
        EXPECT_FALSE(result.ok) << c.path;
        EXPECT_EQ(c.reason, result.reason) << c.path;
    }
    // Rows that cannot run are only printed. GTEST_SKIP would mark the whole test as skipped
    // although its other rows were checked.
    for (const std::string& why : skipped)
        std::printf("row skipped: %s\n", why.c_str());
}

TEST(RecordFile, APartLineIsCutBackWhenTheDiskFills)
{
    // A file size limit stands in for a full disk: the write stops part way with EFBIG.
    const TempDir dir("records-file");
    const std::string path = dir.Path() + "/records.jsonl";
    const std::string before = RecordJsonLine(FullRecord()) + "\n";
    WriteFile(path, before);

    // The limit is set in a child because it holds for the whole process, and an unprivileged
    // process cannot raise a hard limit again once lowered.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // By default SIGXFSZ ends the process at a write past the limit. Ignored, it lets the write
    // return EFBIG, so that the append can clean up and report.
    if (pid == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit
        {
        };
        // The limit leaves room for 100 bytes after the seeded line, less than the new line needs,
        // so part of it reaches the file before the refusal.
        limit.rlim_cur = limit.rlim_max = before.size() + 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const RecordWriteResult result = AppendRecord(path, FullRecord());
        const bool expected = !result.ok &&
                              result.reason == path + ": cannot write: File too large";
        ::_exit(expected ? 0 : 1);
    }
    StartedChild child(pid);
    const std::optional<int> status = child.Wait(std::chrono::seconds(20));
    if (!status)
        FAIL() << "the child did not end within 20 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "the append did not fail with the file's name and \"File too large\"";
    // The 100 bytes that did fit must be gone again, leaving the file at its old length with a
    // whole last line.
    EXPECT_EQ(before, FileText(path));
}

TEST(RecordFile, TheDefaultFileIsUnderTheXdgStateFolderOrHome)
{
    struct Case
    {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string path;
    };
    // A state folder that is unset, empty or relative counts as not given, and the path is then
    // built from HOME with .local/state in between.
    const std::vector<Case> cases = {
        {"/var/state", "/home/ana", "/var/state/tarvex-programmer/records.jsonl"},
        {std::nullopt, "/home/ana", "/home/ana/.local/state/tarvex-programmer/records.jsonl"},
        {"", "/home/ana", "/home/ana/.local/state/tarvex-programmer/records.jsonl"},
        {"relative/state", "/home/ana", "/home/ana/.local/state/tarvex-programmer/records.jsonl"},
    };
    for (const Case& c : cases)
    {
        // Both are named objects so that they live until the check below is done. A temporary
        // would be gone at the end of its own line.
        const ScopedEnv state("XDG_STATE_HOME", c.state);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(c.path, DefaultRecordPath()) << c.state.value_or("(unset)");
    }
}

TEST(RecordFile, HostAndUserAreNamed)
{
    char host[256] = {};
    // gethostname need not end a name that it had to cut. Passing one byte less than the zeroed
    // array holds keeps a zero at the end.
    ASSERT_EQ(0, ::gethostname(host, sizeof host - 1));
    EXPECT_EQ(std::optional<std::string>(host), RecordHostName());
    const std::optional<std::string> user = RecordUserName();
    if (!user)
        FAIL() << "the system names no user";
    // The user's name depends on the machine, so it can only be required to be there and not
    // empty.
    EXPECT_FALSE(user->empty());
}
} // namespace
