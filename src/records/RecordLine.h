#pragma once

// One line of a record file read back: checked against what RecordJsonLine writes, and
// written out again as JSON or as a row of CSV.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/Outcome.h"

// How many keys a record has: RecordKeys().size().
constexpr std::size_t kRecordKeyCount = 28;

// The place of a key in RecordKeys(); kRecordKeyCount for a name that is no key.
std::size_t RecordKeyIndex(std::string_view key);

// A record read back: its line in key order, and where each key's value stands in it. Reading
// keeps no parsed tree, so that a file of a million records reads at the disk's pace.
struct ReadRecord
{
    // Where a key's JSON value is in text; size 0 for a key the line is from before.
    struct Span
    {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        bool escaped = false; // a text with an escape to undo
    };

    std::string text; // the record as one line of JSON in key order, as records prints it
    std::array<Span, kRecordKeyCount> values{};
    std::string time; // as written: the texts sort as the times do
    Outcome outcome = Outcome::Failed;
    std::optional<std::uint64_t> seq; // none: a line from before seq, or written without one

    // The key's value as JSON text ("null", 250, "\"line 2\""); none when the line is from
    // before the key.
    std::optional<std::string_view> Value(std::size_t key) const;
    // The key's text, its escapes undone; none for null, a number, or a key the line is from
    // before.
    std::optional<std::string> Text(std::size_t key) const;
    // The record as a JSON object, keys in their order (the older line's without the later).
    nlohmann::ordered_json Object() const;
};

struct RecordLineCheck
{
    std::optional<ReadRecord> record;
    std::string why; // when the line is no record: what is wrong, in a few words of the
                     // user's language
};

// A line (without its end) that holds exactly the keys of a record, each of its type; a line
// written before a group of later keys (LaterRecordKeyGroups()) reads without them.
RecordLineCheck ReadRecordLine(std::string_view line);

// The same judgement through nlohmann's parser alone, as the reader makes it of a line not
// written as RecordJsonLine writes: the reference that the fuzzer and the tests hold
// ReadRecordLine to.
RecordLineCheck ReadRecordLineByParser(std::string_view line);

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
void AppendCsvField(std::string& row, std::string_view text);
