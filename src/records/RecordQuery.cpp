#include "records/RecordQuery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "common/Texts.h"
#include "records/RecordLine.h"

namespace
{
// A line longer than any record could be is skipped without being kept.
constexpr std::size_t kMaxLineBytes = 1 << 20;
constexpr std::size_t kChunkBytes = 1 << 16;

// Lines of a stream, read a chunk at a time.
class LineReader
{
public:
    enum class Result
    {
        Line,
        TooLong,
        End
    };

    explicit LineReader(std::istream& in) : m_in(in), m_chunk(kChunkBytes) {}

    Result Next(std::string& line)
    {
        line.clear();
        bool any = false;
        bool tooLong = false;
        for (;;)
        {
            if (m_pos == m_end)
            {
                m_in.read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
                m_end = static_cast<std::size_t>(m_in.gcount());
                m_pos = 0;
                if (m_end == 0)
                    return !any ? Result::End : tooLong ? Result::TooLong : Result::Line;
            }
            any = true;
            const char* start = m_chunk.data() + m_pos;
            const void* newline = std::memchr(start, '\n', m_end - m_pos);
            const std::size_t length = newline ? static_cast<std::size_t>(
                                                     static_cast<const char*>(newline) - start)
                                               : m_end - m_pos;
            if (!tooLong && line.size() + length <= kMaxLineBytes)
                line.append(start, length);
            else
            {
                tooLong = true;
                line.clear();
            }
            m_pos += length;
            if (newline)
            {
                ++m_pos;
                return tooLong ? Result::TooLong : Result::Line;
            }
        }
    }

    bool Failed() const { return m_in.bad(); }

private:
    std::istream& m_in;
    std::vector<char> m_chunk;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// One file of the merge with the next record it has to give.
struct Source
{
    std::string name;
    std::ifstream stream;
    std::unique_ptr<LineReader> reader;
    std::uint64_t lineNumber = 0;
    std::optional<ReadRecord> next;
    // The seq of the file's last record (none: it had none, or no record yet), and whether
    // that record was in the span.
    std::optional<std::uint64_t> lastSeq;
    bool lastInSpan = false;
};

class Merge
{
public:
    Merge(const RecordQuery& query, const std::function<void(const RecordProblem&)>& complain)
        : m_query(query), m_complain(complain)
    {
        m_sources.reserve(query.files.size());
        for (const std::string& file : query.files)
        {
            m_sources.push_back(std::make_unique<Source>());
            Source& source = *m_sources.back();
            source.name = file;
            if (!Open(source))
                continue;
            source.reader = std::make_unique<LineReader>(source.stream);
            Advance(source);
        }
    }

    // The earliest record of all files; none when every file is done.
    std::optional<ReadRecord> Take()
    {
        Source* earliest = nullptr;
        const std::string* earliestTime = nullptr;
        for (const auto& source : m_sources)
        {
            const std::optional<ReadRecord>& next = source->next;
            if (next && (!earliestTime || next->time < *earliestTime))
            {
                earliest = source.get();
                earliestTime = &next->time;
            }
        }
        if (!earliest)
            return std::nullopt;
        std::optional<ReadRecord> record = std::move(earliest->next);
        Advance(*earliest);
        return record;
    }

    std::size_t Problems() const { return m_problems; }

private:
    void Complain(const std::string& file, std::uint64_t line, const std::string& why)
    {
        ++m_problems;
        m_complain(RecordProblem{file, line, why});
    }

    bool Open(Source& source)
    {
        const std::filesystem::path path = std::filesystem::u8path(source.name);
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
        {
            Complain(source.name, 0,
                     Translated(TextLanguage::User, N_("is a folder, not a record file")));
            return false;
        }
        errno = 0;
        source.stream.open(path, std::ios::binary);
        if (!source.stream)
        {
            const int reason = errno;
            const std::string cannotOpen = Translated(TextLanguage::User, N_("cannot open"));
            Complain(source.name, 0,
                     reason ? cannotOpen + ": " + std::strerror(reason) : cannotOpen);
            return false;
        }
        return true;
    }

    // A record appended after the file's last takes its seq + 1, or 1 after one without: a
    // higher seq means lost records between them.
    void CheckSequence(Source& source, std::optional<std::uint64_t> seq, bool inSpan)
    {
        const std::uint64_t expected = source.lastSeq ? *source.lastSeq + 1 : 1;
        if (seq && *seq > expected && (inSpan || source.lastInSpan))
        {
            const std::uint64_t last = *seq - 1;
            Complain(source.name, 0,
                     last == expected
                         ? TextIn(TextLanguage::User, N_("record %s is missing"),
                                  {std::to_string(expected)})
                         // TRANSLATORS: the first and the last missing record's numbers.
                         : TextIn(TextLanguage::User, N_("records %1$s to %2$s are missing"),
                                  {std::to_string(expected), std::to_string(last)}));
        }
        source.lastSeq = seq;
        source.lastInSpan = inSpan;
    }

    // Moves on to the file's next record in the span, naming each line that is no record.
    void Advance(Source& source)
    {
        source.next.reset();
        std::string line;
        for (;;)
        {
            const LineReader::Result result = source.reader->Next(line);
            if (result == LineReader::Result::End)
                break;
            ++source.lineNumber;
            if (result == LineReader::Result::TooLong)
            {
                Complain(source.name, source.lineNumber,
                         TextIn(TextLanguage::User, N_("not a valid record: longer than %s bytes"),
                                {std::to_string(kMaxLineBytes)}));
                continue;
            }
            RecordLineCheck check = ReadRecordLine(line);
            if (!check.record)
            {
                Complain(source.name, source.lineNumber,
                         TextIn(TextLanguage::User, N_("not a valid record: %s"), {check.why}));
                continue;
            }
            // The time texts sort as the times do, and a date is a prefix of its times.
            const std::string& time = check.record->time;
            const bool inSpan = !((m_query.since && time < *m_query.since) ||
                                  (m_query.until && time >= *m_query.until));
            CheckSequence(source, check.record->seq, inSpan);
            if (!inSpan)
                continue;
            source.next = std::move(check.record);
            return;
        }
        if (source.reader->Failed())
            Complain(source.name, source.lineNumber,
                     Translated(TextLanguage::User, N_("cannot read further")));
    }

    const RecordQuery& m_query;
    const std::function<void(const RecordProblem&)>& m_complain;
    std::vector<std::unique_ptr<Source>> m_sources;
    std::size_t m_problems = 0;
};

struct DayCounts
{
    std::uint64_t done = 0;
    std::uint64_t partial = 0;
    std::uint64_t failed = 0;
};

// A unit's tries in one day at one station, in time order.
struct UnitTries
{
    bool firstDone = false;
    bool lastDone = false;
};

// Per station: a report's counts for one day.
struct StationDay
{
    std::map<std::string, UnitTries> units;
    std::map<std::string, std::uint64_t> failures; // by word
};
// std::map orders names as std::string compares them: byte by byte, as unsigned bytes.
using Stations = std::map<std::string, StationDay>;

// --yield and --failures. Records come in time order, so a day is whole once a later one has
// begun: memory holds two days' units (a clock set back over midnight stays in its day),
// however long the files are.
class StationReport
{
public:
    StationReport(RecordFormat format, std::ostream& out) : m_format(format), m_out(out) {}

    void Add(const ReadRecord& record)
    {
        const std::string day = record.time.substr(0, 10);
        if (m_days.empty() || day > m_days.rbegin()->first)
        {
            while (m_days.size() > 1)
                FlushFirst();
        }
        static const std::size_t kStation = RecordKeyIndex("station");
        static const std::size_t kFailure = RecordKeyIndex("failure");
        static const std::size_t kUnit = RecordKeyIndex("unit");
        static const std::size_t kOperation = RecordKeyIndex("operation");
        const std::optional<std::string> station = record.Text(kStation);
        StationDay& counts = m_days[day][station ? *station : "-"];
        if (m_format == RecordFormat::Failures)
        {
            if (const std::optional<std::string> failure = record.Text(kFailure))
                ++counts.failures[*failure];
            return;
        }
        const std::optional<std::string> unit = record.Text(kUnit);
        if (!unit || record.Value(kOperation) != "\"program\"")
            return;
        const bool done = record.outcome == Outcome::Done;
        const auto [tries, first] = counts.units.try_emplace(*unit);
        if (first)
            tries->second.firstDone = done;
        tries->second.lastDone = done;
    }

    void Finish()
    {
        while (!m_days.empty())
            FlushFirst();
    }

private:
    // Writes the earliest day kept and forgets it.
    void FlushFirst()
    {
        const std::string& day = m_days.begin()->first;
        // to_string: a stream's counts could follow an imbued locale's digit grouping.
        for (const auto& [station, counts] : m_days.begin()->second)
        {
            if (m_format == RecordFormat::Yield && !counts.units.empty())
            {
                std::uint64_t firstPass = 0;
                std::uint64_t final = 0;
                for (const auto& [unit, tries] : counts.units)
                {
                    firstPass += tries.firstDone ? 1 : 0;
                    final += tries.lastDone ? 1 : 0;
                }
                m_out << day << ' ' << station << " units " << std::to_string(counts.units.size())
                      << " first_pass " << std::to_string(firstPass) << " final "
                      << std::to_string(final) << '\n';
            }
            if (m_format == RecordFormat::Failures)
            {
                std::vector<std::pair<std::string, std::uint64_t>> ranked(counts.failures.begin(),
                                                                          counts.failures.end());
                // Most frequent first; ties in the words' order, as the map gave them.
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
                for (const auto& [word, count] : ranked)
                    m_out << day << ' ' << station << ' ' << word << ' ' << std::to_string(count)
                          << '\n';
            }
        }
        m_days.erase(m_days.begin());
    }

    RecordFormat m_format;
    std::ostream& m_out;
    std::map<std::string, Stations> m_days;
};
} // namespace

std::size_t WriteRecords(const RecordQuery& query, std::ostream& out,
                         const std::function<void(const RecordProblem&)>& complain)
{
    Merge merge(query, complain);
    // Days in date order, whatever order the files' lines came in; a few a year.
    std::map<std::string, DayCounts> days;
    StationReport report(query.format, out);
    if (query.format == RecordFormat::Csv)
        out << RecordCsvHeader() << "\r\n";
    while (std::optional<ReadRecord> record = merge.Take())
    {
        switch (query.format)
        {
        case RecordFormat::JsonLines: out << RecordJsonText(*record) << '\n'; break;
        case RecordFormat::Csv: out << RecordCsvRow(*record) << "\r\n"; break;
        case RecordFormat::Summary:
        {
            DayCounts& counts = days[record->time.substr(0, 10)];
            ++(record->outcome == Outcome::Done      ? counts.done
               : record->outcome == Outcome::Partial ? counts.partial
                                                     : counts.failed);
            break;
        }
        case RecordFormat::Yield:
        case RecordFormat::Failures: report.Add(*record); break;
        }
    }
    report.Finish();
    for (const auto& [day, counts] : days)
    {
        // to_string: a stream's counts could follow an imbued locale's digit grouping.
        out << day << " done " << std::to_string(counts.done) << " partial "
            << std::to_string(counts.partial) << " failed " << std::to_string(counts.failed)
            << '\n';
    }
    return merge.Problems();
}
