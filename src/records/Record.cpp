/*
 * Turns one finished operation into a single line of JSON, and supplies the pieces that go into
 * it: a UTC timestamp, a hex dump of the bytes, a random id and the list of keys. The line carries
 * the full set of keys whatever the outcome, with null where a value is absent, so readers can
 * rely on a fixed shape. Key order is part of that shape: the list and the writer have to be
 * changed together.
 */
#include "records/Record.h"

#include <array>
#include <cstddef>

#include <nlohmann/json.hpp>

#include "common/Texts.h"
#include "records/RecordPlatform.h"

namespace
{
using Json = nlohmann::ordered_json;

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm): no gmtime, whose thread
// safety and range differ between the C libraries we build with.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last, so it
    // shifts no other month. Day 0 becomes 719468: era 4, year of era 369, day of year 306, which
    // comes out as 1970-01-01.
    days += 719468;
    // An era is 400 years, 146097 days. Division truncates toward zero, so negative days are first
    // lowered by 146096 to round down; dayOfEra then stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 cannot run into the next year
    // on the last day of a leap year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) /
                               365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and every five of them from there span 153 days, which gives
    // the 31 and 30 day pattern without a table.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the March-based year, so they belong to the next civil one.
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Digits by hand: printf's output may follow the locale.
void AppendDigits(std::string& text, std::int64_t value, int width)
{
    std::string digits;
    for (int i = 0; i < width; ++i)
    {
        // Takes the lowest digit first and puts it in front: 7 at width 3 gives "007". Digits
        // beyond the width are dropped, and the value must not be negative, as its remainder would
        // be too.
        digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
        value /= 10;
    }
    text += digits;
}

// The record's failure; when none was given, the kind its outcome implies.
RecordFailure FailureOf(const Record& record)
{
    if (record.failure)
        return *record.failure;
    // Done would also land on SetupFailed, but RecordJsonLine asks only when the outcome is not
    // Done.
    return record.outcome == Outcome::Interrupted ? RecordFailure::Interrupted
           : record.outcome == Outcome::Partial   ? RecordFailure::WriteFailed
                                                  : RecordFailure::SetupFailed;
}

template <typename T> Json OrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}
} // namespace

const std::vector<std::string>& RecordKeys()
{
    // Same names in the same order as RecordJsonLine inserts them.
    static const std::vector<std::string> keys = {
        "time",        "program", "version", "host",    "user",        "operation", "port",
        "description", "vid",     "pid",     "serial",  "port_number", "range",     "threshold",
        "bytes",       "sent",    "outcome", "error",   "duration_ms", "unit",      "station",
        "socket",      "batch",   "attempt", "failure", "operator",    "seq",       "id"};
    return keys;
}

const std::vector<std::vector<std::string>>& LaterRecordKeyGroups()
{
    // Together the groups are the tail of RecordKeys, in its order.
    static const std::vector<std::vector<std::string>> groups = {
        {"socket", "batch", "attempt"}, {"failure", "operator", "seq", "id"}};
    return groups;
}

std::optional<std::string> NewRecordId()
{
    std::array<unsigned char, 16> bytes{};
    if (!RandomBytes(bytes.data(), bytes.size()))
        return std::nullopt;
    // The masks keep the random low bits and fix the high ones. Byte 8 thus begins with 8, 9, a or
    // b, which IsRecordId checks at position 19.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122's variant
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // These breaks put the hyphens at positions 8, 13, 18 and 23 of a 36-character text.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

bool IsRecordId(std::string_view text)
{
    // Every record read is checked: a table, not a test per character.
    static const std::array<bool, 256> kLowerHex = []
    {
        std::array<bool, 256> hex{};
        // The cast matters where char is signed: a byte above 127 would otherwise become a
        // negative index.
        for (const char c : std::string_view("0123456789abcdef"))
            hex[static_cast<unsigned char>(c)] = true;
        return hex;
    }();
    // The length is tested first, because the fixed positions exist only in a text of 36
    // characters.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-' || text[14] != '4' ||
        !(text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b'))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23 &&
            !kLowerHex[static_cast<unsigned char>(text[i])])
            return false;
    return true;
}

std::string RecordTimeText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    constexpr std::int64_t kMsPerDay = 86400000;
    std::int64_t days = sinceEpoch / kMsPerDay;
    std::int64_t msOfDay = sinceEpoch % kMsPerDay;
    // Before 1970 the remainder is negative. One millisecond before the epoch gives day 0 and -1,
    // corrected to day -1 and 86399999: 1969-12-31T23:59:59.999Z.
    if (msOfDay < 0)
    {
        msOfDay += kMsPerDay;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);

    std::string text;
    AppendDigits(text, year, 4);
    text += '-';
    AppendDigits(text, month, 2);
    text += '-';
    AppendDigits(text, day, 2);
    text += 'T';
    AppendDigits(text, msOfDay / 3600000, 2);
    text += ':';
    AppendDigits(text, msOfDay / 60000 % 60, 2);
    text += ':';
    AppendDigits(text, msOfDay / 1000 % 60, 2);
    text += '.';
    AppendDigits(text, msOfDay % 1000, 3);
    text += 'Z';
    return text;
}

std::string RecordBytesText(const std::vector<unsigned char>& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        if (i > 0)
            text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

std::string RecordJsonLine(const Record& record)
{
    const bool program = record.operation == RecordOperation::Program;
    // An ordered object keeps the keys as inserted. Text that is not valid UTF-8 gets replacement
    // characters in the dump below, where the default handler would throw and lose the record.
    Json line = Json::object();
    line["time"] = RecordTimeText(record.time);
    line["program"] = record.program;
    line["version"] = record.version;
    line["host"] = OrNull(record.host);
    line["user"] = OrNull(record.user);
    line["operation"] = program ? "program" : "zero";
    line["port"] = OrNull(record.port);
    line["description"] = OrNull(record.description);
    line["vid"] = OrNull(record.vid);
    line["pid"] = OrNull(record.pid);
    line["serial"] = OrNull(record.serial);
    line["port_number"] = OrNull(record.portNumber);
    // A zero operation writes null here even if the record holds a range.
    line["range"] = program ? OrNull(record.range) : Json(nullptr);
    line["threshold"] = OrNull(record.threshold);
    line["bytes"] = RecordBytesText(record.bytes);
    line["sent"] = record.sent;
    line["outcome"] = OutcomeName(record.outcome);
    // Null exactly when the outcome is Done; any other outcome gets a text, a stock one if no
    // reason was recorded.
    line["error"] = record.outcome == Outcome::Done
                        ? Json(nullptr)
                        : Json(OneLine(record.error.value_or("no reason given")));
    line["duration_ms"] = static_cast<std::int64_t>(record.duration.count());
    line["unit"] = OrNull(record.unit);
    line["station"] = OrNull(record.station);
    line["socket"] = OrNull(record.socket);
    line["batch"] = OrNull(record.batch);
    line["attempt"] = record.attempt;
    line["failure"] = record.outcome == Outcome::Done ? Json(nullptr)
                                                      : Json(RecordFailureName(FailureOf(record)));
    line["operator"] = OrNull(record.operatorName);
    line["seq"] = OrNull(record.seq);
    line["id"] = OrNull(record.id);
    // nlohmann writes numbers without the C library's locale, and escapes every control
    // character, so the line holds no line break.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}
