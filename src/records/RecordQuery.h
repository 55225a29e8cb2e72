#pragma once

// Reading record files back for tarvex-cli records: several files merged by time, a span of
// days, and three ways to print them. Files are read a line at a time, so memory stays the
// same however long they are.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

enum class RecordFormat
{
    JsonLines, // each record as a JSON line, keys in their order
    Csv,       // a header row, then a row per record
    Summary,   // "YYYY-MM-DD done N partial N failed N", a line per UTC day
    Yield,     // "YYYY-MM-DD STATION units N first_pass N final N", a line per day and station
    Failures   // "YYYY-MM-DD STATION FAILURE N", per day and station, the most frequent first
};

struct RecordQuery
{
    std::vector<std::string> files;   // UTF-8 paths; each is taken to be in time order
    std::optional<std::string> since; // "YYYY-MM-DD" (UTC): records from that day on
    std::optional<std::string> until; // "YYYY-MM-DD": records before that day
    RecordFormat format = RecordFormat::JsonLines;
};

// "2026-12-16", a real date: what since and until take.
bool IsRecordDate(std::string_view text);

// Something in the files that is no record: a file that cannot be read or records missing from
// its sequence (line 0), or a line.
struct RecordProblem
{
    std::string file;
    std::uint64_t line = 0;
    std::string why; // in the user's language: it is told to a person
};

// Writes the records of the files, merged by time (ties in the order the files were given)
// to out, each line ending in "\n" (CSV's in "\r\n"). Each problem goes to complain as it
// is met, and is skipped; returns how many there were. A gap in a file's seq is a problem when
// a record beside it is in the span; records without seq are outside the sequence.
std::size_t WriteRecords(const RecordQuery& query, std::ostream& out,
                         const std::function<void(const RecordProblem&)>& complain);
