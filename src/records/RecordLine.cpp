#include "records/RecordLine.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/Texts.h"
#include "common/Utf8.h"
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
bool IsBytesText(std::string_view text)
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

bool IsLowerHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

unsigned HexValue(unsigned char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Walks a record's line "{"time":...,"program":...}" key by key, in RecordKeys()' order.
class LineScan
{
public:
    LineScan(const std::string& text, bool check)
        : m_text(text), m_begin(reinterpret_cast<const unsigned char*>(text.data())), m_p(m_begin),
          m_end(m_begin + text.size()), m_check(check)
    {
    }

    bool Take(char c)
    {
        if (m_p == m_end || *m_p != static_cast<unsigned char>(c))
            return false;
        ++m_p;
        return true;
    }

    bool AtEnd() const { return m_p == m_end; }
    bool Next(char c) const { return m_p != m_end && *m_p == static_cast<unsigned char>(c); }

    // What comes before a key's value: {"time": or ,"program":, read as two words at once.
    struct KeyToken
    {
        std::array<std::uint64_t, 2> word{};
        std::array<std::uint64_t, 2> mask{};
        std::size_t size = 0;
    };

    static KeyToken TokenOf(const std::string& key, bool first)
    {
        const std::string text = (first ? "{\"" : ",\"") + key + "\":";
        KeyToken token;
        token.size = text.size(); // at most 16: the longest key has 11 bytes
        for (std::size_t i = 0; i < text.size() && i < 16; ++i)
        {
            const std::uint64_t byte = static_cast<unsigned char>(text[i]);
            token.word[i / 8] |= byte << (8 * (i % 8));
            token.mask[i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
        }
        return token;
    }

    bool TakeToken(const KeyToken& token)
    {
        if (m_end - m_p >= 16)
        {
            std::array<std::uint64_t, 2> words{};
            std::memcpy(words.data(), m_p, 16);
            if (((words[0] ^ token.word[0]) & token.mask[0]) != 0 ||
                ((words[1] ^ token.word[1]) & token.mask[1]) != 0)
                return false;
        }
        else
        {
            if (static_cast<std::size_t>(m_end - m_p) < token.size)
                return false;
            for (std::size_t i = 0; i < token.size; ++i)
                if (m_p[i] != ((token.word[i / 8] >> (8 * (i % 8))) & 0xFF))
                    return false;
        }
        m_p += token.size;
        return true;
    }

    // The value at the current place, whatever its kind, with what it holds.
    struct Value
    {
        enum Kind
        {
            Null,
            Text,
            Count, // a whole number without sign, fraction or exponent, as nlohmann writes one
            Other  // a number of another form (the parser's own text only)
        } kind = Null;
        bool plain = true; // a text without escapes: its bytes are its characters
        std::uint64_t count = 0;
        std::size_t at = 0;
        std::size_t size = 0;
    };

    bool TakeValue(Value& value)
    {
        const unsigned char* start = m_p;
        value = Value{};
        value.at = static_cast<std::size_t>(start - m_begin);
        bool ok = false;
        if (Next('"'))
        {
            value.kind = Value::Text;
            ok = TakeText(value);
        }
        else if (static_cast<std::size_t>(m_end - m_p) >= 4 && std::memcmp(m_p, "null", 4) == 0)
        {
            m_p += 4;
            ok = true;
        }
        else
            ok = TakeNumber(value);
        value.size = static_cast<std::size_t>(m_p - start);
        return ok;
    }

    std::string_view Plain(const Value& value) const
    {
        return {reinterpret_cast<const char*>(m_begin) + value.at + 1, value.size - 2};
    }

private:
    // A text as nlohmann writes it: valid UTF-8, no raw control character, and only the
    // escapes it writes (\" \\ \b \f \n \r \t, \u00XX for the other control characters).
    bool TakeText(Value& value)
    {
        ++m_p;
        while (m_p < m_end)
        {
            SkipPlainAscii();
            if (m_p == m_end)
                break;
            const unsigned char c = *m_p;
            if (c == '"')
            {
                ++m_p;
                return true;
            }
            if (c == '\\')
            {
                value.plain = false;
                if (m_end - m_p < 2)
                    return false;
                const unsigned char e = m_p[1];
                if (std::strchr("\"\\bfnrt", e) != nullptr && e != 0)
                {
                    m_p += 2;
                    continue;
                }
                if (e != 'u' || m_end - m_p < 6)
                    return false;
                if (!m_check)
                {
                    m_p += 6; // the parser's own text: any escape it wrote
                    continue;
                }
                if (m_p[2] != '0' || m_p[3] != '0' || (m_p[4] != '0' && m_p[4] != '1') ||
                    !IsLowerHex(m_p[5]))
                    return false;
                const unsigned code = HexValue(m_p[4]) * 16 + HexValue(m_p[5]);
                if (code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t')
                    return false;
                m_p += 6;
                continue;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80)
            {
                ++m_p;
                continue;
            }
            // As strict as nlohmann's parser: no overlong form, no surrogate, nothing past
            // U+10FFFF.
            const std::size_t length = Utf8SequenceLength(m_text,
                                                          static_cast<std::size_t>(m_p - m_begin));
            if (length == 0)
                return false;
            m_p += length;
        }
        return false;
    }

    // Past the bytes that stand for themselves in a text (printable ASCII but the quote and the
    // backslash), eight at a time: most of a record's bytes.
    void SkipPlainAscii()
    {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        while (m_end - m_p >= 8)
        {
            std::uint64_t w = 0;
            std::memcpy(&w, m_p, 8);
            const std::uint64_t quote = w ^ (kOnes * '"');
            const std::uint64_t backslash = w ^ (kOnes * '\\');
            // A byte of each word that is zero, below 0x20, or 0x80 and up, sets its high bit.
            const std::uint64_t special = ((quote - kOnes) & ~quote) |
                                          ((backslash - kOnes) & ~backslash) |
                                          ((w - kOnes * 0x20) & ~w) | w;
            if ((special & kHighs) != 0)
                break;
            m_p += 8;
        }
        while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\')
            ++m_p;
    }

    bool TakeNumber(Value& value)
    {
        const unsigned char* start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
        {
            value.count = value.count * 10 + (*m_p - '0');
            ++m_p;
        }
        const std::size_t digits = static_cast<std::size_t>(m_p - start);
        value.kind = Value::Count;
        if (digits >= 1 && digits <= 19 && !(start[0] == '0' && digits > 1) &&
            !(m_p < m_end && std::strchr(".eE", *m_p) != nullptr && *m_p != 0))
            return true;
        if (m_check)
            return false;
        // The parser's own text: a fraction, an exponent, a sign, a number past 19 digits.
        m_p = start;
        while (m_p < m_end && std::strchr("+-.eE0123456789", *m_p) != nullptr && *m_p != 0)
            ++m_p;
        value.kind = Value::Other;
        return m_p != start;
    }

    const std::string& m_text;
    const unsigned char* m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
    bool m_check;
};

// What each key takes, for a line checked where it stands; the parser's rules (KeyRules) say
// the same for what reaches them.
enum class Takes
{
    Text,
    TextOrNull,
    CountOrNull,
    Count,
    OrdinalOrNull,
    Ordinal,
    Time,
    Operation,
    Range,
    Bytes,
    OutcomeWord,
    FailureOrNull,
    IdOrNull
};

constexpr Takes kTakes[kRecordKeyCount] = {
    Takes::Time,          Takes::Text,        Takes::Text,          Takes::TextOrNull,
    Takes::TextOrNull,    Takes::Operation,   Takes::TextOrNull,    Takes::TextOrNull,
    Takes::TextOrNull,    Takes::TextOrNull,  Takes::TextOrNull,    Takes::CountOrNull,
    Takes::Range,         Takes::CountOrNull, Takes::Bytes,         Takes::Count,
    Takes::OutcomeWord,   Takes::TextOrNull,  Takes::Count,         Takes::TextOrNull,
    Takes::TextOrNull,    Takes::TextOrNull,  Takes::OrdinalOrNull, Takes::Ordinal,
    Takes::FailureOrNull, Takes::TextOrNull,  Takes::OrdinalOrNull, Takes::IdOrNull};

bool Accepts(Takes takes, const LineScan::Value& value, const LineScan& scan)
{
    using Kind = LineScan::Value::Kind;
    const bool null = value.kind == Kind::Null;
    const bool text = value.kind == Kind::Text;
    const bool count = value.kind == Kind::Count;
    // The fixed words compare as bytes: an escape in one goes to the parser.
    const bool plain = text && value.plain;
    switch (takes)
    {
    case Takes::Text: return text;
    case Takes::TextOrNull: return text || null;
    case Takes::CountOrNull: return count || null;
    case Takes::Count: return count;
    case Takes::OrdinalOrNull: return null || (count && value.count >= 1);
    case Takes::Ordinal: return count && value.count >= 1;
    case Takes::Time: return plain && IsRecordTime(scan.Plain(value));
    case Takes::Operation:
        return plain && (scan.Plain(value) == "program" || scan.Plain(value) == "zero");
    case Takes::Range:
        return null || (plain && (scan.Plain(value) == "4g" || scan.Plain(value) == "12g"));
    case Takes::Bytes: return plain && IsBytesText(scan.Plain(value));
    case Takes::OutcomeWord: return plain && OutcomeNamed(scan.Plain(value)).has_value();
    case Takes::FailureOrNull:
        return null || (plain && RecordFailureNamed(scan.Plain(value)).has_value());
    case Takes::IdOrNull: return null || (plain && IsRecordId(scan.Plain(value)));
    }
    return false;
}

// Finds each key's value in record.text, which must hold the keys in their order without
// blanks, and fills in the record. check: the line is outside input, held to every rule (false:
// it is not as RecordJsonLine writes it, and goes to the parser); otherwise the text is the
// parser's own, already judged.
bool FindValues(ReadRecord& record, bool check)
{
    static const std::size_t kOutcome = RecordKeyIndex("outcome");
    static const std::size_t kError = RecordKeyIndex("error");
    static const std::size_t kFailure = RecordKeyIndex("failure");
    static const std::size_t kSeq = RecordKeyIndex("seq");
    // Where a line from before a group of keys ends: after station, after attempt, at the end.
    static const std::vector<std::size_t> kEnds = []
    {
        std::vector<std::size_t> ends;
        std::size_t count = kRecordKeyCount;
        const auto& groups = LaterRecordKeyGroups();
        for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        {
            count -= group->size();
            ends.push_back(count);
        }
        return ends;
    }();

    static const std::vector<LineScan::KeyToken> kTokens = []
    {
        std::vector<LineScan::KeyToken> tokens;
        for (const std::string& key : RecordKeys())
            tokens.push_back(LineScan::TokenOf(key, tokens.empty()));
        return tokens;
    }();
    if (record.text.size() > UINT32_MAX)
        return false;
    LineScan scan(record.text, check);
    std::size_t taken = 0;
    LineScan::Value value;
    LineScan::Value outcome;
    bool errorNull = false;
    std::optional<bool> failureNull;
    for (; taken < kRecordKeyCount; ++taken)
    {
        if (taken > 0 && scan.Next('}') &&
            std::find(kEnds.begin(), kEnds.end(), taken) != kEnds.end())
            break;
        if (!scan.TakeToken(kTokens[taken]) || !scan.TakeValue(value))
            return false;
        if (check && !Accepts(kTakes[taken], value, scan))
            return false;
        record.values[taken] = {static_cast<std::uint32_t>(value.at),
                                static_cast<std::uint32_t>(value.size), !value.plain};
        if (taken == kOutcome)
            outcome = value;
        else if (taken == kError)
            errorNull = value.kind == LineScan::Value::Null;
        else if (taken == kFailure)
            failureNull = value.kind == LineScan::Value::Null;
        else if (taken == kSeq && value.kind == LineScan::Value::Count)
            record.seq = value.count;
    }
    if (!scan.Take('}') || !scan.AtEnd())
        return false;
    for (std::size_t key = taken; key < kRecordKeyCount; ++key)
        record.values[key] = {};
    const std::optional<Outcome> named = OutcomeNamed(scan.Plain(outcome));
    if (!named)
        return false;
    record.outcome = *named;
    const bool done = record.outcome == Outcome::Done;
    if (check && (done != errorNull || (failureNull && done != *failureNull)))
        return false;
    record.time = record.text.substr(record.values[0].at + 1, record.values[0].size - 2);
    return true;
}

// A JSON text's characters, its quotes taken off and its escapes undone, in UTF-8.
std::string DecodedText(std::string_view json)
{
    std::string text;
    text.reserve(json.size());
    for (std::size_t i = 1; i + 1 < json.size(); ++i)
    {
        const char c = json[i];
        if (c != '\\')
        {
            text += c;
            continue;
        }
        const char e = json[++i];
        switch (e)
        {
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'u':
        {
            auto unit = [&](std::size_t at)
            {
                unsigned v = 0;
                for (std::size_t k = at; k < at + 4 && k < json.size(); ++k)
                    v = v * 16 + HexValue(static_cast<unsigned char>(json[k]));
                return v;
            };
            unsigned code = unit(i + 1);
            i += 4;
            // A surrogate pair, as the parser let through.
            if (code >= 0xD800 && code <= 0xDBFF && i + 6 < json.size() && json[i + 1] == '\\' &&
                json[i + 2] == 'u')
            {
                code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 3) - 0xDC00);
                i += 6;
            }
            AppendUtf8(code, text);
            break;
        }
        default: text += e; break; // \" \\ \/
        }
    }
    return text;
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

RecordLineCheck ReadRecordLineByParser(std::string_view line)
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
    Json object = Json::object();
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
        object[rule.key] = std::move(*found);
    }
    if (parsed.size() != object.size())
    {
        for (const auto& item : parsed.items())
        {
            if (!object.contains(item.key()))
                return Invalid(N_("unknown key \"%s\""), {item.key()});
        }
    }
    const bool done = object["outcome"] == "done";
    if (done != object["error"].is_null())
        return Invalid(done ? N_("\"error\" is not null for a done operation")
                            : N_("\"error\" is null for an operation not done"));
    if (const auto failure = object.find("failure");
        failure != object.end() && done != failure->is_null())
        return Invalid(done ? N_("\"failure\" is not null for a done operation")
                            : N_("\"failure\" is null for an operation not done"));
    // Written again as RecordJsonLine would: the key order, no blanks, nlohmann's escapes and
    // numbers; the values found in that text.
    RecordLineCheck check;
    check.record.emplace();
    check.record->text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!FindValues(*check.record, false))
        return Invalid(N_("not JSON"));
    return check;
}

RecordLineCheck ReadRecordLine(std::string_view line)
{
    // Lines as RecordJsonLine writes them are checked where they stand; any other form (keys in
    // another order, blanks, escapes it does not write, numbers with a fraction) and every line
    // that is no record goes to the parser, which says why.
    RecordLineCheck check;
    check.record.emplace();
    check.record->text.assign(line.data(), line.size());
    if (FindValues(*check.record, true))
        return check;
    return ReadRecordLineByParser(line);
}

std::size_t RecordKeyIndex(std::string_view key)
{
    const std::vector<std::string>& keys = RecordKeys();
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

std::optional<std::string_view> ReadRecord::Value(std::size_t key) const
{
    const Span span = values[key];
    if (span.size == 0)
        return std::nullopt;
    return std::string_view(text).substr(span.at, span.size);
}

std::optional<std::string> ReadRecord::Text(std::size_t key) const
{
    const std::optional<std::string_view> value = Value(key);
    if (!value || value->front() != '"')
        return std::nullopt;
    return DecodedText(*value);
}

nlohmann::ordered_json ReadRecord::Object() const
{
    return nlohmann::ordered_json::parse(text);
}

std::string RecordJsonText(const ReadRecord& record)
{
    return record.text;
}

std::string CsvField(const std::string& text)
{
    std::string field;
    AppendCsvField(field, text);
    return field;
}

void AppendCsvField(std::string& row, std::string_view text)
{
    const char first = text.empty() ? '\0' : text[0];
    const bool formula = first == '=' || first == '+' || first == '-' || first == '@' ||
                         first == '\t' || first == '\r';
    // A table of our own: find_first_of asks memchr of the four for every character.
    static const std::array<bool, 256> kQuoted = []
    {
        std::array<bool, 256> quoted{};
        for (const char c : std::string_view(",\"\r\n"))
            quoted[static_cast<unsigned char>(c)] = true;
        return quoted;
    }();
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return kQuoted[static_cast<unsigned char>(c)]; });
    if (plain)
    {
        if (formula)
            row += '\'';
        row += text;
        return;
    }
    row += '"';
    if (formula)
        row += '\'';
    for (const char c : text)
    {
        if (c == '"')
            row += '"';
        row += c;
    }
    row += '"';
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
    row.reserve(record.text.size());
    for (std::size_t key = 0; key < kRecordKeyCount; ++key)
    {
        if (key > 0)
            row += ',';
        // An older line has no later keys: their fields stay empty.
        const std::optional<std::string_view> value = record.Value(key);
        if (!value || *value == "null")
            continue;
        if (value->front() != '"')
            AppendCsvField(row, *value);
        else if (!record.values[key].escaped)
            AppendCsvField(row, value->substr(1, value->size() - 2)); // no escape to undo
        else
            AppendCsvField(row, DecodedText(*value));
    }
    return row;
}
