#include "records/RecordLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/Texts.h"
#include "records/Record.h"
#include "records/RecordQuery.h"

namespace
{
using Json = nlohmann::ordered_json;

bool IsDigits(std::string_view text, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

unsigned Number(std::string_view text, std::size_t from, std::size_t count)
{
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

// The first ten characters of text as a real date "YYYY-MM-DD".
bool IsDatePrefix(std::string_view text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !IsDigits(text, 0, 4) ||
        !IsDigits(text, 5, 2) || !IsDigits(text, 8, 2))
        return false;
    const unsigned year = Number(text, 0, 4);
    const unsigned month = Number(text, 5, 2);
    const unsigned day = Number(text, 8, 2);
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsTextOrNull(const Json& value)
{
    return value.is_string() || value.is_null();
}

bool IsCount(const Json& value)
{
    return value.is_number_unsigned() ||
           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// A batch or an attempt: counted from 1.
bool IsOrdinal(const Json& value)
{
    return IsCount(value) && value.get<std::uint64_t>() >= 1;
}

// "40 F2 00": upper-case hex pairs, one space between; empty for no bytes.
bool IsBytesText(const std::string& text)
{
    if (text.empty())
        return true;
    if (text.size() % 3 != 2)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i % 3 == 2 ? c != ' ' : !hex)
            return false;
    }
    return true;
}

struct KeyRule
{
    const char* key;
    std::function<bool(const Json&)> accepts;
    const char* expected; // what the value should have been, for the reason (to be translated)
};

const std::vector<KeyRule>& KeyRules()
{
    auto text = [](const Json& v)
    {
        return v.is_string();
    };
    auto textOrNull = [](const Json& v)
    {
        return IsTextOrNull(v);
    };
    auto countOrNull = [](const Json& v)
    {
        return v.is_null() || IsCount(v);
    };
    static const std::vector<KeyRule> rules = {
        {"time",
         [](const Json& v)
         { return v.is_string() && IsRecordTime(v.get_ref<const std::string&>()); },
         N_("a UTC time like 2026-12-16T01:02:03.456Z")},
        {"program", text, N_("a text")},
        {"version", text, N_("a text")},
        {"host", textOrNull, N_("a text or null")},
        {"user", textOrNull, N_("a text or null")},
        {"operation", [](const Json& v) { return v == "program" || v == "zero"; },
         N_("program or zero")},
        {"port", textOrNull, N_("a text or null")},
        {"description", textOrNull, N_("a text or null")},
        {"vid", textOrNull, N_("a text or null")},
        {"pid", textOrNull, N_("a text or null")},
        {"serial", textOrNull, N_("a text or null")},
        {"port_number", countOrNull, N_("a whole number or null")},
        {"range", [](const Json& v) { return v.is_null() || v == "4g" || v == "12g"; },
         N_("4g, 12g or null")},
        {"threshold", countOrNull, N_("a whole number or null")},
        {"bytes",
         [](const Json& v)
         { return v.is_string() && IsBytesText(v.get_ref<const std::string&>()); },
         N_("hex bytes like 40 F2 00")},
        {"sent", [](const Json& v) { return IsCount(v); }, N_("a whole number")},
        {"outcome",
         [](const Json& v)
         { return v.is_string() && OutcomeNamed(v.get_ref<const std::string&>()); },
         N_("done, partial or failed")},
        {"error", textOrNull, N_("a text or null")},
        {"duration_ms", [](const Json& v) { return v.is_number() && !(v.get<double>() < 0); },
         N_("a number of milliseconds")},
        {"unit", textOrNull, N_("a text or null")},
        {"station", textOrNull, N_("a text or null")},
        {"socket", textOrNull, N_("a text or null")},
        {"batch", [](const Json& v) { return v.is_null() || IsOrdinal(v); },
         N_("a whole number from 1 or null")},
        {"attempt", [](const Json& v) { return IsOrdinal(v); }, N_("a whole number from 1")},
        {"failure",
         [](const Json& v) {
             return v.is_null() ||
                    (v.is_string() && RecordFailureNamed(v.get_ref<const std::string&>()));
         },
         N_("a failure's word (such as not_found) or null")},
        {"operator", textOrNull, N_("a text or null")},
        {"seq", [](const Json& v) { return v.is_null() || IsOrdinal(v); },
         N_("a whole number from 1 or null")},
        {"id",
         [](const Json& v)
         { return v.is_null() || (v.is_string() && IsRecordId(v.get_ref<const std::string&>())); },
         N_("a random UUID or null")},
    };
    return rules;
}

// The reason in the user's language: it is told to a person, never kept. Keys, and the values a
// key takes, stay as they are in the file.
RecordLineCheck Invalid(const char* why, std::initializer_list<std::string> arguments = {})
{
    RecordLineCheck check;
    check.why = TextIn(TextLanguage::User, why, arguments);
    return check;
}
} // namespace

bool IsRecordDate(std::string_view text)
{
    return text.size() == 10 && IsDatePrefix(text);
}

bool IsRecordTime(std::string_view text)
{
    // 2026-12-16T01:02:03.456Z
    return text.size() == 24 && IsDatePrefix(text) && text[10] == 'T' && text[13] == ':' &&
           text[16] == ':' && text[19] == '.' && text[23] == 'Z' && IsDigits(text, 11, 2) &&
           IsDigits(text, 14, 2) && IsDigits(text, 17, 2) && IsDigits(text, 20, 3) &&
           Number(text, 11, 2) < 24 && Number(text, 14, 2) < 60 && Number(text, 17, 2) < 60;
}

RecordLineCheck ReadRecordLine(std::string_view line)
{
    if (line.find_first_not_of(" \t\r") == std::string_view::npos)
        return Invalid(N_("an empty line"));
    Json parsed;
    try
    {
        parsed = Json::parse(line.begin(), line.end());
    }
    catch (const Json::parse_error& error)
    {
        return Invalid(N_("not JSON (at byte %s)"), {std::to_string(error.byte)});
    }
    catch (const Json::exception&)
    {
        return Invalid(N_("not JSON"));
    }
    if (!parsed.is_object())
        return Invalid(N_("not a JSON object"));

    // A line written before a group of later keys has none of its keys, nor of the groups
    // after it; one that has some of a group has them all.
    const std::vector<std::vector<std::string>>& groups = LaterRecordKeyGroups();
    std::size_t groupsWritten = 0;
    for (std::size_t group = 0; group < groups.size(); ++group)
        if (std::any_of(groups[group].begin(), groups[group].end(),
                        [&](const std::string& key) { return parsed.contains(key); }))
            groupsWritten = group + 1;
    std::vector<std::string> notYet; // the keys of the groups after the line's time
    for (std::size_t group = groupsWritten; group < groups.size(); ++group)
        notYet.insert(notYet.end(), groups[group].begin(), groups[group].end());
    ReadRecord record;
    record.object = Json::object();
    for (const KeyRule& rule : KeyRules())
    {
        const auto found = parsed.find(rule.key);
        // Kept as it was written: a line that records prints reads back the same.
        if (found == parsed.end() &&
            std::find(notYet.begin(), notYet.end(), rule.key) != notYet.end())
            continue;
        if (found == parsed.end())
            return Invalid(N_("no \"%s\""), {rule.key});
        if (!rule.accepts(*found))
            // TRANSLATORS: the record's key, then what its value should be (such as "a text or
            // null"); the key stays as it is.
            return Invalid(N_("\"%s\" is not %s"),
                           {rule.key, Translated(TextLanguage::User, rule.expected)});
        record.object[rule.key] = std::move(*found);
    }
    if (parsed.size() != record.object.size())
    {
        for (const auto& item : parsed.items())
        {
            if (!record.object.contains(item.key()))
                return Invalid(N_("unknown key \"%s\""), {item.key()});
        }
    }
    record.time = record.object["time"].get<std::string>();
    record.outcome = *OutcomeNamed(record.object["outcome"].get_ref<const std::string&>());
    const bool done = record.outcome == Outcome::Done;
    if (done != record.object["error"].is_null())
        return Invalid(done ? N_("\"error\" is not null for a done operation")
                            : N_("\"error\" is null for an operation not done"));
    if (const auto failure = record.object.find("failure");
        failure != record.object.end() && done != failure->is_null())
        return Invalid(done ? N_("\"failure\" is not null for a done operation")
                            : N_("\"failure\" is null for an operation not done"));
    if (const auto seq = record.object.find("seq"); seq != record.object.end() && !seq->is_null())
        record.seq = seq->get<std::uint64_t>();
    RecordLineCheck check;
    check.record = std::move(record);
    return check;
}

std::string RecordJsonText(const ReadRecord& record)
{
    return record.object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CsvField(const std::string& text)
{
    std::string field = text;
    if (!field.empty() && std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
        field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string RecordCsvHeader()
{
    std::string row;
    for (const std::string& key : RecordKeys())
        row += (row.empty() ? "" : ",") + CsvField(key);
    return row;
}

std::string RecordCsvRow(const ReadRecord& record)
{
    std::string row;
    bool first = true;
    for (const std::string& key : RecordKeys())
    {
        if (!first)
            row += ',';
        first = false;
        // An older line has no later keys: their fields stay empty.
        const auto found = record.object.find(key);
        if (found == record.object.end())
            continue;
        const Json& value = *found;
        if (value.is_string())
            row += CsvField(value.get_ref<const std::string&>());
        else if (!value.is_null())
            row += CsvField(value.dump());
    }
    return row;
}
