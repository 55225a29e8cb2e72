#include "cli/CliPush.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "cli/Interrupts.h"
#include "common/Texts.h"
#include "linedb/ConnectionText.h"
#include "linedb/RecordColumns.h"
#include "linedb/RecordDatabase.h"
#include "linedb/RecordTail.h"
#include "records/RecordFile.h"

namespace
{
// As --help lists them: a file could not be read or a line was no record (the rest is pushed);
// the database could not be reached or refused the rows.
constexpr int kExitRecordProblem = 1;

// Rows per transaction: what an interruption or an outage may have to send again.
constexpr std::size_t kRowsPerTransaction = 1000;
// Connections a push without --watch sends its batches through.
constexpr std::size_t kConnections = 2;

// --watch: how often the files are looked at, and the pauses while the database is away.
constexpr unsigned long kLookEveryMs = 500;
constexpr unsigned long kFirstPauseMs = 1000;
constexpr unsigned long kLongestPauseMs = 10000;

struct Counts
{
    std::size_t pushed = 0;
    std::size_t there = 0;
};

void SayCounts(CliContext& context, const Counts& counts)
{
    // TRANSLATORS: N rows this push inserted, M that the table had already.
    context.out << TextIn(TextLanguage::User, N_("pushed %1$s, already there %2$s"),
                          {std::to_string(counts.pushed), std::to_string(counts.there)})
                << "\n";
    context.out.flush();
}

void SayFailure(CliContext& context, const std::string& reason)
{
    Say(context, reason);
    Say(context, Translated(TextLanguage::User,
                            N_("the record files are unchanged: push again once the database "
                               "takes the rows (those already there are not sent twice)")));
}

// A batch of the files' records, as they go into one transaction.
struct Batch
{
    std::vector<RecordRow> rows;
    std::vector<std::string> problems; // what was no record, one line each, to be said
};

// The lines of a batch as read, before they are looked at.
struct Lines
{
    std::vector<std::string> texts;
    std::vector<std::string> places; // "FILE:LINE" of each
    std::vector<std::string> problems;
};

Batch RowsOf(Lines lines)
{
    Batch batch;
    batch.problems = std::move(lines.problems);
    batch.rows.reserve(lines.texts.size());
    for (std::size_t i = 0; i < lines.texts.size(); ++i)
    {
        std::string why;
        if (std::optional<RecordRow> row = RowOfLine(lines.texts[i], why))
            batch.rows.push_back(std::move(*row));
        else
            batch.problems.push_back(lines.places[i] + ": " + why);
    }
    return batch;
}

// The files read a transaction's lines at a time, in order.
class Reading
{
public:
    Reading(const std::vector<std::string>& files, bool watching) : m_watching(watching)
    {
        for (const std::string& file : files)
            m_tails.emplace_back(file);
    }

    // Whether the last Next stopped at a transaction's lines, with more perhaps behind them.
    bool More() const { return m_more; }

    // Up to a transaction's lines; none when all is read.
    Lines Next()
    {
        Lines lines;
        for (RecordTail& tail : m_tails)
        {
            std::string reason;
            const bool read = tail.Read(
                kRowsPerTransaction - lines.texts.size(), !m_watching,
                [&](std::string_view line, std::uint64_t number)
                {
                    lines.texts.emplace_back(line);
                    lines.places.push_back(tail.Path() + ":" + std::to_string(number));
                },
                reason);
            if (!read)
                lines.problems.push_back(reason);
            if (lines.texts.size() >= kRowsPerTransaction)
                break;
        }
        m_more = lines.texts.size() >= kRowsPerTransaction;
        return lines;
    }

private:
    bool m_watching;
    std::vector<RecordTail> m_tails;
    bool m_more = false;
};

// The batches read and looked at ahead, on threads of their own, while the database takes the
// one before: a few at once, taken in order.
class ReadAhead
{
public:
    explicit ReadAhead(const std::vector<std::string>& files)
        : m_reading(files, false), m_thread([this] { Run(); })
    {
    }
    ~ReadAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next batch; none (no rows, no problems) when all is read.
    Batch Next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ahead.empty() || m_done; });
        if (m_ahead.empty())
            return {};
        std::future<Batch> next = std::move(m_ahead.front());
        m_ahead.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return next.get();
    }

private:
    // Batches ahead at the most: memory stays the same however long the files are.
    static constexpr std::size_t kAhead = 4;

    void Run()
    {
        for (;;)
        {
            Lines lines = m_reading.Next();
            std::unique_lock<std::mutex> lock(m_mutex);
            if (lines.texts.empty() && lines.problems.empty())
            {
                m_done = true;
                m_changed.notify_all();
                return;
            }
            m_ahead.push_back(std::async(std::launch::async, RowsOf, std::move(lines)));
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_ahead.size() < kAhead || m_stop; });
            if (m_stop)
                return;
        }
    }

    Reading m_reading;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::future<Batch>> m_ahead;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread;
};

int PushOnce(const std::string& connection, const std::vector<std::string>& files,
             CliContext& context)
{
    std::size_t problems = 0;
    for (const std::string& file : files)
    {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::u8path(file), error))
        {
            Say(context, CannotOpenText(file, ENOENT));
            ++problems;
        }
    }
    // Two connections take batches side by side: the database's work on one overlaps the
    // other's, and the order of rows is nobody's concern (each is kept by its id).
    RecordDatabase databases[kConnections];
    std::string reason;
    for (RecordDatabase& database : databases)
        if (!database.Open(connection, reason))
        {
            SayFailure(context, reason);
            return kExitDatabaseFailed;
        }
    ReadAhead reading(files);
    std::mutex mutex; // over what follows, and err
    Counts counts;
    std::optional<std::string> failure;
    const auto push = [&](RecordDatabase& database)
    {
        for (Batch batch = reading.Next(); !batch.rows.empty() || !batch.problems.empty();
             batch = reading.Next())
        {
            std::string refused;
            const std::optional<std::size_t> inserted = batch.rows.empty()
                                                            ? std::size_t{0}
                                                            : database.Insert(batch.rows, refused);
            const std::lock_guard<std::mutex> lock(mutex);
            for (const std::string& problem : batch.problems)
                Say(context, problem);
            problems += batch.problems.size();
            if (!inserted && !failure)
                failure = refused;
            if (failure)
                return;
            counts.pushed += *inserted;
            counts.there += batch.rows.size() - *inserted;
        }
    };
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < kConnections; ++i)
        others.emplace_back(push, std::ref(databases[i]));
    push(databases[0]);
    for (std::thread& other : others)
        other.join();
    if (failure)
    {
        SayFailure(context, *failure);
        return kExitDatabaseFailed;
    }
    SayCounts(context, counts);
    return problems == 0 ? kExitDone : kExitRecordProblem;
}

// Until SIGTERM or Ctrl-C: what the files get is sent within a second, and a database that is
// away is tried again and again, the pause growing to kLongestPauseMs. The rows read and not
// yet taken stay in memory (one transaction's worth) and nothing more is read meanwhile.
int PushWatching(const std::string& connection, const std::vector<std::string>& files,
                 CliContext& context)
{
    InterruptWatch interrupts;
    RecordDatabase database;
    Reading reading(files, true);
    std::vector<RecordRow> pending;
    Counts counts;
    bool caughtUp = false; // the first round's backlog is counted as one
    unsigned long pause = kFirstPauseMs;
    std::string lastFailure;
    std::set<std::string> said;
    // The database is away or refused the rows: said once for as long as it says the same;
    // true when an interruption came during the pause.
    const auto away = [&](const std::string& reason)
    {
        database.Close();
        if (reason != lastFailure)
            // TRANSLATORS: %s is why the database could not be reached or took no rows.
            Say(context, TextIn(TextLanguage::User, N_("%s; trying again, every 10 s at the most"),
                                {reason}));
        lastFailure = reason;
        const bool interrupted = interrupts.Wait(pause) != 0;
        pause = std::min(pause * 2, kLongestPauseMs);
        return interrupted;
    };
    const auto finish = [&]
    {
        if (counts.pushed + counts.there > 0)
            SayCounts(context, counts);
        return kExitDone;
    };
    for (;;)
    {
        std::string reason;
        if (!database.IsOpen() && !database.Open(connection, reason))
        {
            if (away(reason))
                return finish();
            continue;
        }
        if (pending.empty())
        {
            Batch batch = RowsOf(reading.Next());
            // A file that cannot be read would be said at every look: once is enough.
            for (const std::string& problem : batch.problems)
                if (said.insert(problem).second)
                    Say(context, problem);
            pending = std::move(batch.rows);
        }
        if (!pending.empty())
        {
            const std::optional<std::size_t> inserted = database.Insert(pending, reason);
            if (!inserted)
            {
                if (away(reason))
                    return finish();
                continue;
            }
            counts.pushed += *inserted;
            counts.there += pending.size() - *inserted;
            pending.clear();
        }
        if (!lastFailure.empty())
        {
            Say(context, Translated(TextLanguage::User, N_("the database takes the rows again")));
            lastFailure.clear();
        }
        pause = kFirstPauseMs;
        // The rows in flight are in: an interruption that came meanwhile ends it now.
        if (interrupts.Pending() != 0)
            return finish();
        if (reading.More())
            continue;
        if (!caughtUp || counts.pushed + counts.there > 0)
            SayCounts(context, counts);
        caughtUp = true;
        counts = Counts();
        if (interrupts.Wait(kLookEveryMs) != 0)
            return finish();
    }
}
} // namespace

int RunPush(const CliOptions& options, CliContext& context)
{
    std::string connection;
    if (options.toFile)
    {
        std::string reason;
        if (!ReadConnectionFile(*options.toFile, connection, reason))
        {
            Say(context, reason);
            return kExitUsage;
        }
    }
    else
        connection = *options.to;

    std::vector<std::string> files = options.recordFiles;
    if (files.empty())
    {
        const std::string path = DefaultRecordPath();
        if (path.empty())
        {
            Say(context, Translated(TextLanguage::User,
                                    N_("no record file: the system names no folder for it")));
            return kExitRecordProblem;
        }
        files.push_back(path);
    }
    return options.watch ? PushWatching(connection, files, context)
                         : PushOnce(connection, files, context);
}
