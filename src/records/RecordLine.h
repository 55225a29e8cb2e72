#pragma once

// One line of a record file read back: checked against what RecordJsonLine writes, and
// written out again as JSON or as a row of CSV.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/Outcome.h"

// clang-tidy 14 looks for throws inside the JSON value's noexcept moves, which this struct's moves
// call; nothing thrown there can leave a noexcept function.
struct ReadRecord // NOLINT(bugprone-exception-escape)
{
    nlohmann::ordered_json object; // every key of RecordKeys(), in that order
    std::string time;              // as written: the texts sort as the times do
    Outcome outcome = Outcome::Failed;
    std::optional<std::uint64_t> seq; // none: a line from before seq, or written without one
};

struct RecordLineCheck
{
    std::optional<ReadRecord> record;
    std::string why; // when the line is no record: what is wrong, in a few words of the
                     // user's language
};

// A line (without its end) that holds exactly the keys of a record, each of its type; a line
// written before the later keys (LaterRecordKeys()) reads with each of them null.
RecordLineCheck ReadRecordLine(std::string_view line);

// "2026-12-16T01:02:03.456Z", a real date and time of day.
bool IsRecordTime(std::string_view text);

// The record as one line of JSON in key order, without the line's end.
std::string RecordJsonText(const ReadRecord& record);

// CSV (RFC 4180) without the line's end: the keys, and a record's values with null empty.
std::string RecordCsvHeader();
std::string RecordCsvRow(const ReadRecord& record);

// One field: a text that a spreadsheet would run as a formula (its first character one of
// = + - @, a tab or a carriage return) gets a leading ', then quotes where the text needs them.
std::string CsvField(const std::string& text);
