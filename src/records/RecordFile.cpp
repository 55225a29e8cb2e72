#include "records/RecordFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "common/Texts.h"
#include "records/RecordLine.h"
#include "records/RecordPlatform.h"

namespace
{
constexpr std::size_t kTailChunk = 1 << 16;
// Past this a line is no record (the reader's own limit) and is not read further back.
constexpr std::size_t kLongestLine = 1 << 20;

struct FileEnd
{
    bool readable = true;
    bool torn = false; // the last byte is no line end
    std::string last;  // the last line, without its end
    std::string beforeLast;
    bool hasBeforeLast = false;
};

// The file's last two lines, read from its end a chunk at a time: the cost does not grow with
// the file. False when a read failed.
bool ReadEnd(std::uint64_t size, const ReadAt& read, FileEnd& end)
{
    std::string tail; // the file's bytes from start on
    std::uint64_t start = size;
    for (;;)
    {
        // Line ends in the tail, the file's last byte aside.
        const std::string_view body = std::string_view(tail).substr(
            0, tail.size() - (tail.empty() || tail.back() != '\n' ? 0 : 1));
        const auto ends = std::count(body.begin(), body.end(), '\n');
        if (ends >= 2 || start == 0 || tail.size() > 2 * kLongestLine)
            break;
        const std::size_t step = static_cast<std::size_t>(
            std::min<std::uint64_t>(kTailChunk, start));
        start -= step;
        std::string chunk(step, '\0');
        const TailRead result = read(start, chunk.data(), step);
        if (result == TailRead::Refused)
        {
            end.readable = false;
            return true;
        }
        if (result == TailRead::Failed)
            return false;
        tail.insert(0, chunk);
    }
    if (tail.empty())
        return true;
    end.torn = tail.back() != '\n';
    std::string_view text(tail);
    if (!end.torn)
        text.remove_suffix(1);
    const std::size_t lastEnd = text.rfind('\n');
    end.last = std::string(lastEnd == std::string_view::npos ? text : text.substr(lastEnd + 1));
    if (lastEnd == std::string_view::npos)
        return true;
    // A line cut at the start of the tail (start > 0) is no whole line.
    const std::string_view rest = text.substr(0, lastEnd);
    const std::size_t restEnd = rest.rfind('\n');
    if (restEnd == std::string_view::npos && start > 0)
        return true;
    end.beforeLast = std::string(restEnd == std::string_view::npos ? rest
                                                                   : rest.substr(restEnd + 1));
    end.hasBeforeLast = true;
    return true;
}

// A record line's seq: none for a line that is no record, or a record without one.
std::optional<std::uint64_t> SeqOf(const std::string& line, bool& isRecord)
{
    const RecordLineCheck check = ReadRecordLine(line);
    isRecord = check.record.has_value();
    return isRecord ? check.record->seq : std::nullopt;
}

// The last line's seq + 1. A last line that is no record (torn by a crash, damaged) took a
// number: the line before it gives seq + 2, so that the lost record shows as a gap. 1 when
// neither has one: a new file, or after records from before seq.
std::uint64_t NextSeq(const FileEnd& end)
{
    if (end.last.empty() && !end.torn && !end.hasBeforeLast)
        return 1;
    bool isRecord = false;
    if (const std::optional<std::uint64_t> seq = SeqOf(end.last, isRecord))
        return *seq + 1;
    if (isRecord || !end.hasBeforeLast)
        return 1;
    const std::optional<std::uint64_t> before = SeqOf(end.beforeLast, isRecord);
    return before ? *before + 2 : 1;
}
} // namespace

namespace
{
// Several units at once end together and each appends its record, and every append is flushed
// to disk under the file's lock: one after another, the last unit would wait for all the other
// flushes. Appends to one path that meet in this process go in one write and one flush, each
// record still a whole line with its own seq.
struct PendingAppend
{
    const Record* record = nullptr;
    RecordWriteResult result;
    bool done = false;
};

std::mutex g_appendLock;
std::condition_variable g_appended;
std::map<std::string, std::vector<PendingAppend*>> g_pending;
std::set<std::string> g_writing;

RecordWriteResult AppendTogether(const std::string& path,
                                 const std::vector<PendingAppend*>& appends)
{
    return AppendLineToFile(
        path,
        [&appends](std::uint64_t size, const ReadAt& read) -> std::optional<std::string>
        {
            FileEnd end;
            if (!ReadEnd(size, read, end))
                return std::nullopt;
            std::optional<std::uint64_t> seq =
                end.readable ? std::optional<std::uint64_t>(NextSeq(end)) : std::nullopt;
            // The torn line stays as it is, for the reader to name; the records start a line of
            // their own rather than being glued onto it.
            std::string lines = end.torn ? "\n" : "";
            for (const PendingAppend* append : appends)
            {
                Record numbered = *append->record;
                numbered.seq = seq;
                lines += RecordJsonLine(numbered) + "\n";
                if (seq)
                    ++*seq;
            }
            return lines;
        });
}
} // namespace

RecordWriteResult AppendRecord(const std::string& path, const Record& record)
{
    // The default place, when the system names none (DefaultRecordPath gave nothing).
    if (path.empty())
        return {false, Translated(TextLanguage::User,
                                  N_("no folder for records: neither XDG_STATE_HOME nor HOME "
                                     "names one"))};
    PendingAppend mine;
    mine.record = &record;
    std::unique_lock<std::mutex> lock(g_appendLock);
    g_pending[path].push_back(&mine);
    while (!mine.done)
    {
        if (g_writing.count(path) != 0)
        {
            g_appended.wait(lock);
            continue;
        }
        // This thread writes every record waiting for the path, its own among them.
        struct Writing
        {
            Writing(std::unique_lock<std::mutex>& held, const std::string& to)
                : lock(held), path(to)
            {
            }
            Writing(const Writing&) = delete;
            Writing& operator=(const Writing&) = delete;
            ~Writing()
            {
                lock.lock();
                for (PendingAppend* append : appends)
                    append->done = true;
                g_writing.erase(path);
                g_appended.notify_all();
            }
            std::unique_lock<std::mutex>& lock;
            const std::string& path;
            std::vector<PendingAppend*> appends;
        } writing(lock, path);
        writing.appends.swap(g_pending[path]);
        g_pending.erase(path);
        g_writing.insert(path);
        lock.unlock();
        const RecordWriteResult result = AppendTogether(path, writing.appends);
        for (PendingAppend* append : writing.appends)
            append->result = result;
    }
    return mine.result;
}

RecordWriteResult LockTimedOut(const std::string& path)
{
    return {false,
            path + ": " +
                TextIn(TextLanguage::User, N_("cannot lock: another program has held it for %s s"),
                       {std::to_string(kLockPatience.count())})};
}
