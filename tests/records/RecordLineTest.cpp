// A record's line as written and as read back: its keys, its types, its time, and the reader's
// judgement of lines that are no record. No file here.

#include <clocale>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RecordSamples.h"
#include "records/Record.h"
#include "records/RecordLine.h"
#include "records/RecordQuery.h"
#include "support/RecordKeys.h"

namespace
{
using Json = nlohmann::ordered_json;

// Checks the text form of a record in both directions: RecordJsonLine writes a line,
// ReadRecordLine judges one and gives either a record or the reason why not, and RecordCsvRow
// turns a record that was read into a spreadsheet row. Tests start from FullRecord() or a bare
// Record, change a few fields or edit the finished line, and compare whole texts, so that key
// order, null and number format all count. The reader has two ways in, itself and
// ReadRecordLineByParser, which must agree on every line tried. The locale is the one piece of
// process-wide state changed here, and it is put back before its results are checked.
TEST(RecordLine, HasEveryKeyInOrderWithNullWhereNothingIsKnown)
{
    Record zero;
    zero.time = TimeFromMs(kSampleTimeMs);
    zero.program = "tarvex-programmer";
    zero.version = "1.0.0";
    zero.operation = RecordOperation::Zero;
    zero.range = "4g"; // a zero command has no range, whatever the caller left here
    // Bytes are printed as two upper-case hex digits each with one blank between, here 40 F1.
    zero.bytes = {0x40, 0xF1};
    zero.outcome = Outcome::Failed;
    zero.error = "cannot open /dev/ttyUSB0: Permission denied";

    const std::string line = RecordJsonLine(zero);
    // The line comes without its line end. Whoever puts it in a file adds that.
    EXPECT_EQ(std::string::npos, line.find('\n'));
    // Json is the ordered kind, which keeps keys as they stand in the text. The library's default
    // object sorts them, and the order check below would then say nothing about the line.
    const Json parsed = Json::parse(line);
    // Three sources must agree: the line as written, the key list RecordKeys() gives and the
    // samples' list with its count. A new key has to be added to each.
    EXPECT_EQ(kRecordKeysInOrder, KeysInOrder(parsed));
    EXPECT_EQ(kRecordKeysInOrder, RecordKeys());
    EXPECT_EQ(kRecordKeyCount, RecordKeys().size());
    // Fields left alone come out as null, but not all of them: sent and duration_ms are 0, attempt
    // is 1, and a failed outcome gets the failure setup_failed though none was set here.
    EXPECT_EQ(
        "{\"time\":\"2026-12-16T01:02:03.456Z\",\"program\":\"tarvex-programmer\","
        "\"version\":\"1.0.0\",\"host\":null,\"user\":null,\"operation\":\"zero\",\"port\":null,"
        "\"description\":null,\"vid\":null,\"pid\":null,\"serial\":null,\"port_number\":null,"
        "\"range\":null,\"threshold\":null,\"bytes\":\"40 F1\",\"sent\":0,\"outcome\":\"failed\","
        "\"error\":\"cannot open /dev/ttyUSB0: Permission denied\",\"duration_ms\":0,"
        "\"unit\":null,\"station\":null,\"socket\":null,\"batch\":null,\"attempt\":1,"
        "\"failure\":\"setup_failed\",\"operator\":null,\"seq\":null,\"id\":null}",
        line);
}

TEST(RecordLine, AFullRecordReadsBackAsItWasWritten)
{
    const std::string line = RecordJsonLine(FullRecord());
    // Port number 0 is a value and stays 0, not null. The vid is a text, which keeps its leading
    // zero.
    EXPECT_EQ(
        "{\"time\":\"2026-12-16T01:02:03.456Z\",\"program\":\"tarvex-cli\",\"version\":\"1.0.0\","
        "\"host\":\"bench-3\",\"user\":\"ana\",\"operation\":\"program\","
        "\"port\":\"/dev/ttyUSB0\",\"description\":\"FT232R USB UART\",\"vid\":\"0403\","
        "\"pid\":\"6001\",\"serial\":\"A50285BI\",\"port_number\":0,\"range\":\"4g\","
        "\"threshold\":250,\"bytes\":\"40 F2 00 FA 00\",\"sent\":5,\"outcome\":\"done\","
        "\"error\":null,\"duration_ms\":612,\"unit\":\"S/N 1042\",\"station\":\"line 2\","
        "\"socket\":\"S1\",\"batch\":2,\"attempt\":3,\"failure\":null,\"operator\":\"Mia Chen\","
        "\"seq\":1,\"id\":\"0f8e2c4a-1b3d-4e5f-8a6b-7c9d0e1f2a3b\"}",
        line);
    const RecordLineCheck check = ReadRecordLine(line);
    if (!check.record)
        FAIL() << check.why;
    // Reading and printing again must give the same bytes, so a record can pass through the reader
    // without changing.
    EXPECT_EQ(line, RecordJsonText(*check.record));
    EXPECT_EQ("2026-12-16T01:02:03.456Z", check.record->time);
    EXPECT_STREQ("done", OutcomeName(check.record->outcome));
}

TEST(RecordLine, TimeIsUtcWithMillisecondsThatSortAsText)
{
    struct Case
    {
        std::int64_t ms;
        const char* text;
    };
    // One millisecond before 1970 must count back to second -1 with 999 ms. Division that cuts
    // toward zero would give second 0 and a negative rest. The other rows sit at leap days and
    // month ends: 2000 has a 29 February, so 1 March is a day later than in a common year.
    const std::vector<Case> cases = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {kSampleTimeMs, "2026-12-16T01:02:03.456Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},
        {951868800000, "2000-03-01T00:00:00.000Z"},
        {4107499200000, "2100-02-28T12:00:00.000Z"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.text, RecordTimeText(TimeFromMs(c.ms))) << c.ms;
        // The writer's text must also pass the reader's own check of times, or lines written here
        // would be refused later.
        EXPECT_TRUE(IsRecordTime(c.text)) << c.text;
    }
    // Below a millisecond is cut, never rounded into the next second.
    EXPECT_EQ("2026-12-16T01:02:03.456Z",
              RecordTimeText(TimeFromMs(kSampleTimeMs) + std::chrono::microseconds(999)));
}

TEST(RecordLine, AReasonIsOneLineAndInvalidTextIsReplacedNotThrown)
{
    Record record = FullRecord();
    record.outcome = Outcome::Partial;
    record.sent = 2;
    // Holds each kind of break: a carriage return with a line feed, a single one, an empty line
    // between and one at the end. A run of breaks becomes one separator, and the last one leaves
    // nothing behind.
    record.error = "write failed\r\nthe adapter was unplugged\n\nplug it in again\n";
    // C3 opens a two-byte character, but 28 is a plain bracket and cannot continue it, so only C3
    // is replaced and the bracket stays. FF occurs nowhere in UTF-8.
    record.description = std::string("bad \xC3\x28 text \xFF");
    record.serial = std::string("line\nbreak");

    const std::string line = RecordJsonLine(record);
    EXPECT_EQ(std::string::npos, line.find('\n'));
    const Json parsed = Json::parse(line);
    EXPECT_EQ("write failed; the adapter was unplugged; plug it in again", parsed["error"]);
    // EF BF BD is the replacement character U+FFFD in UTF-8, one for each bad byte here. Without
    // the replacement the JSON library would throw while writing.
    EXPECT_EQ("bad \xEF\xBF\xBD( text \xEF\xBF\xBD", parsed["description"]);
    // Only the error is flattened to one line. Other texts keep their line break, which JSON
    // writes as an escape, so the line itself still has none.
    EXPECT_EQ("line\nbreak", parsed["serial"]);
    EXPECT_TRUE(ReadRecordLine(line).record);
}

// A reason of sentences (the failure's words, then its remedy) reads as sentences on one line.
TEST(RecordLine, SentencesOfAReasonAreJoinedByOneSeparator)
{
    Record record = FullRecord();
    record.outcome = Outcome::Failed;
    // The first part already ends in a full stop, so a blank is enough to join it to the next. A
    // semicolon after the stop would read badly.
    record.error = "cannot open /dev/ttyUSB0 (Permission denied).\nAsk the administrator.";
    const Json parsed = Json::parse(RecordJsonLine(record));
    EXPECT_EQ("cannot open /dev/ttyUSB0 (Permission denied). Ask the administrator.",
              parsed["error"]);
}

// Numbers are JSON numbers, written and read the same under a locale whose decimal separator
// is a comma and whose thousands are grouped.
TEST(RecordLine, NumbersStayNumbersWhateverTheLocale)
{
    // The writer gives whole milliseconds, so a fraction can only be put in by editing the
    // finished line. It is made before the locale changes.
    std::string fractional = RecordJsonLine(FullRecord());
    const std::string whole = "\"duration_ms\":612,";
    fractional.replace(fractional.find(whole), whole.size(), "\"duration_ms\":3.5,");

    std::vector<std::string> missing;
    for (const char* name : {"C", "de_DE.UTF-8"})
    {
        // setlocale returns a pointer to text that a later call may overwrite, so the name is
        // copied into a string at once.
        const std::string before = std::setlocale(LC_ALL, nullptr);
        // A null result means that the locale is not installed and nothing was changed, so there
        // is nothing to put back before going on.
        if (!std::setlocale(LC_ALL, name))
        {
            missing.emplace_back(name);
            continue;
        }
        // The C functions follow setlocale and new C++ streams follow the global std::locale, so
        // both are switched to catch either way of printing a number.
        const std::locale previous = std::locale::global(std::locale(name));

        // Values of four digits and more are chosen because grouping shows only there: 1234567
        // would become 1.234.567 in the German style.
        Record record = FullRecord();
        record.threshold = 65535;
        record.sent = 1234567;
        record.portNumber = 1000000;
        record.duration = std::chrono::milliseconds(1234567);
        const std::string line = RecordJsonLine(record);
        const RecordLineCheck check = ReadRecordLine(fractional);
        // If the line was refused, the reader's reason takes the place of the text, so the
        // comparison below fails with that reason in its message.
        const std::string json = check.record ? RecordJsonText(*check.record) : check.why;
        const std::string csv = check.record ? RecordCsvRow(*check.record) : check.why;

        // Both are put back before any check. The C locale comes last because setting a named
        // global std::locale also sets the C one.
        std::locale::global(previous);
        std::setlocale(LC_ALL, before.c_str());

        EXPECT_NE(std::string::npos, line.find("\"threshold\":65535,")) << name << ": " << line;
        EXPECT_NE(std::string::npos, line.find("\"sent\":1234567,")) << name << ": " << line;
        EXPECT_NE(std::string::npos, line.find("\"port_number\":1000000,")) << name << ": " << line;
        EXPECT_NE(std::string::npos, line.find("\"duration_ms\":1234567,")) << name << ": " << line;
        EXPECT_EQ(fractional, json) << name;
        EXPECT_NE(std::string::npos, csv.find(",3.5,")) << name << ": " << csv;
    }
    // Skipping waits until after the loop, so a locale that is missing does not keep the installed
    // ones from being checked.
    if (!missing.empty())
        GTEST_SKIP() << "locale " << missing.front()
                     << " is not installed (localedef -i de_DE -c -f UTF-8 de_DE.UTF-8)";
}

TEST(RecordLine, ALineThatIsNoRecordIsRefusedWithItsReason)
{
    const std::string good = RecordJsonLine(FullRecord());
    // The value is JSON text, parsed before it is put in: "2" gives a number, while the same digit
    // with quotes inside gives a text.
    auto with = [&](const std::string& key, const std::string& value)
    {
        Json object = Json::parse(good);
        object[key] = Json::parse(value);
        return object.dump();
    };
    auto without = [&](const std::string& key)
    {
        Json object = Json::parse(good);
        object.erase(key);
        return object.dump();
    };
    // Takes out the earlier group of later keys but leaves the newer group in place, a mix that no
    // line may have.
    auto withoutFirstLaterKeys = [&]()
    {
        Json object = Json::parse(good);
        for (const char* key : {"socket", "batch", "attempt"})
            object.erase(key);
        return object.dump();
    };
    // Outcome and error are set to fit each other, so that the failure alone decides whether the
    // line is accepted.
    auto failedWithFailure = [&](const std::string& failure)
    {
        Json object = Json::parse(good);
        object["outcome"] = "failed";
        object["error"] = "gone";
        object["failure"] = Json::parse(failure);
        return object.dump();
    };
    struct Case
    {
        std::string line;
        std::string why;
    };
    // Each row breaks one rule and names the reason that must come first. A done record turned to
    // failed lacks both an error and a failure, and the error is the one reported. The last four
    // ids are wrong in one way each: capitals, version 1 in place of 4, a 7 where the variant
    // digit stands, and no dashes.
    const std::vector<Case> cases = {
        {"", "an empty line"},
        {"   \r", "an empty line"},
        {"{\"time\":", "not JSON"},
        {good.substr(0, good.size() / 2), "not JSON"},
        {"[1,2]", "not a JSON object"},
        {"\"text\"", "not a JSON object"},
        {good + good, "not JSON"},
        {std::string("{\"time\":\"\xFF\"}"), "not JSON"},
        {without("time"), "no \"time\""},
        {without("station"), "no \"station\""},
        // The later keys come all together or not at all.
        {without("attempt"), "no \"attempt\""},
        {without("socket"), "no \"socket\""},
        {with("socket", "1"), "\"socket\" is not a text or null"},
        {with("batch", "0"), "\"batch\" is not a whole number from 1 or null"},
        {with("batch", "\"2\""), "\"batch\" is not a whole number from 1 or null"},
        {with("attempt", "0"), "\"attempt\" is not a whole number from 1"},
        {with("attempt", "null"), "\"attempt\" is not a whole number from 1"},
        {with("attempt", "1.5"), "\"attempt\" is not a whole number from 1"},
        {with("extra", "1"), "unknown key \"extra\""},
        {with("time", "\"2026-12-16T01:02:03Z\""), "\"time\" is not a UTC time"},
        {with("time", "\"2026-02-30T01:02:03.456Z\""), "\"time\" is not a UTC time"},
        {with("time", "\"2026-12-16T24:00:00.000Z\""), "\"time\" is not a UTC time"},
        {with("time", "\"2026-12-16 01:02:03.456Z\""), "\"time\" is not a UTC time"},
        {with("time", "1797382923456"), "\"time\" is not a UTC time"},
        {with("program", "null"), "\"program\" is not a text"},
        {with("host", "5"), "\"host\" is not a text or null"},
        {with("operation", "\"flash\""), "\"operation\" is not program or zero"},
        {with("port_number", "-1"), "\"port_number\" is not a whole number or null"},
        {with("port_number", "1.5"), "\"port_number\" is not a whole number or null"},
        {with("range", "\"8g\""), "\"range\" is not 4g, 12g or null"},
        {with("threshold", "\"250\""), "\"threshold\" is not a whole number or null"},
        {with("bytes", "\"40 f2\""), "\"bytes\" is not hex bytes"},
        {with("bytes", "\"40F2\""), "\"bytes\" is not hex bytes"},
        {with("bytes", "\"40 F2 \""), "\"bytes\" is not hex bytes"},
        {with("sent", "null"), "\"sent\" is not a whole number"},
        {with("outcome", "\"ok\""), "\"outcome\" is not done, partial or failed"},
        {with("duration_ms", "-1"), "\"duration_ms\" is not a number of milliseconds"},
        {with("error", "\"late\""), "\"error\" is not null for a done operation"},
        {with("outcome", "\"failed\""), "\"error\" is null for an operation not done"},
        // The keys added later still come a group at a time, each after the one before.
        {without("seq"), "no \"seq\""},
        {withoutFirstLaterKeys(), "no \"socket\""},
        {failedWithFailure("null"), "\"failure\" is null for an operation not done"},
        {with("failure", "\"lost\""), "\"failure\" is not a failure's word"},
        {with("failure", "\"busy\""), "\"failure\" is not null for a done operation"},
        {with("seq", "0"), "\"seq\" is not a whole number from 1 or null"},
        {with("seq", "-3"), "\"seq\" is not a whole number from 1 or null"},
        {with("operator", "7"), "\"operator\" is not a text or null"},
        {with("id", "\"0F8E2C4A-1B3D-4E5F-8A6B-7C9D0E1F2A3B\""), "\"id\" is not a random UUID"},
        {with("id", "\"0f8e2c4a-1b3d-1e5f-8a6b-7c9d0e1f2a3b\""), "\"id\" is not a random UUID"},
        {with("id", "\"0f8e2c4a-1b3d-4e5f-7a6b-7c9d0e1f2a3b\""), "\"id\" is not a random UUID"},
        {with("id", "\"0f8e2c4a1b3d4e5f8a6b7c9d0e1f2a3b\""), "\"id\" is not a random UUID"},
    };
    for (const Case& c : cases)
    {
        const RecordLineCheck check = ReadRecordLine(c.line);
        EXPECT_FALSE(check.record) << c.line;
        // rfind from position 0 can match only at the start, so the reason must begin with the
        // expected words but may go on, as with the parser's own message after "not JSON".
        EXPECT_EQ(0u, check.why.rfind(c.why, 0)) << c.line << " -> " << check.why;
    }

    // What the reader takes beside what the writer writes: keys in another order, blanks,
    // a carriage return left by an editor, a fractional duration, no bytes at all.
    Json reordered = Json::object();
    const Json original = Json::parse(good);
    // Walking the keys backwards gives a line in fully reversed order, as far from the writer's as
    // it can be.
    for (auto key = kRecordKeysInOrder.rbegin(); key != kRecordKeysInOrder.rend(); ++key)
        reordered[*key] = original[*key];
    for (const std::string& line :
         {reordered.dump(), " " + good + " \r", with("duration_ms", "3.5"), with("bytes", "\"\""),
          with("seq", "null"), with("id", "null"), failedWithFailure("\"unplugged\"")})
    {
        const RecordLineCheck check = ReadRecordLine(line);
        if (!check.record)
            FAIL() << line << " -> " << check.why;
        // Object() must hand the keys back in the writer's order even for the reversed line, so
        // later steps need not care how a line was typed.
        EXPECT_EQ(kRecordKeysInOrder, KeysInOrder(check.record->Object())) << line;
    }
}

TEST(RecordLine, DatesAreRealDaysWrittenInFull)
{
    // 2000 is a leap year because it divides by 400, and 1900 is not. The short forms and the one
    // with a T after the day show that all ten characters are needed and nothing may follow them.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"2026-12-16", true},  {"2024-02-29", true},  {"2000-02-29", true},  {"1900-02-29", false},
        {"2026-02-29", false}, {"2026-04-31", false}, {"2026-13-01", false}, {"2026-00-10", false},
        {"2026-12-00", false}, {"2026-1-16", false},  {"26-12-16", false},   {"2026-12-16T", false},
        {"2026/12/16", false}, {"", false},           {"2026-12-1x", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(valid, IsRecordDate(text)) << text;
}

TEST(RecordCsv, AFieldASpreadsheetWouldRunGetsAQuoteFirst)
{
    // The apostrophe is put in first and the CSV quoting follows, so it ends up inside the quotes,
    // as in the carriage return row. A tab needs the apostrophe but no quotes. Only the first
    // character matters: an equals sign in the middle or after a blank stays as it is, while a
    // plain -5 is changed too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", ""},
        {"=1+2", "'=1+2"},
        {"+49 30", "'+49 30"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "\"'\rCR\""},
        {R"(=HYPERLINK("x","y"))", R"csv("'=HYPERLINK(""x"",""y"")")csv"},
        {"a,b", "\"a,b\""},
        {R"(say "hi")", R"("say ""hi""")"},
        {"two\nlines", "\"two\nlines\""},
        {"mid=dle", "mid=dle"},
        {" =lead", " =lead"},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(field, CsvField(text)) << text;
}

TEST(RecordCsv, ARowHasAFieldPerKeyWithNullEmpty)
{
    Record record = FullRecord();
    // A null serial must leave an empty field between two commas. Dropping the field would move
    // every later column one to the left.
    record.serial.reset();
    record.description = "=cmd|' /C calc'!A0";
    // The row is made from a record that was read, not from the Record itself, so the record goes
    // through its JSON line first.
    const RecordLineCheck check = ReadRecordLine(RecordJsonLine(record));
    if (!check.record)
        FAIL() << check.why;
    EXPECT_EQ(
        "time,program,version,host,user,operation,port,description,vid,pid,serial,"
        "port_number,range,threshold,bytes,sent,outcome,error,duration_ms,unit,station,socket,"
        "batch,attempt,failure,operator,seq,id",
        RecordCsvHeader());
    // Three fields are empty here: serial, error and failure. The description starts with an
    // equals sign and gets its apostrophe, but has no comma, double quote or line break and so
    // needs no quotes.
    EXPECT_EQ("2026-12-16T01:02:03.456Z,tarvex-cli,1.0.0,bench-3,ana,program,/dev/ttyUSB0,"
              "'=cmd|' /C calc'!A0,0403,6001,,0,4g,250,40 F2 00 FA 00,5,done,,612,S/N 1042,line 2,"
              "S1,2,3,,Mia Chen,1,0f8e2c4a-1b3d-4e5f-8a6b-7c9d0e1f2a3b",
              RecordCsvRow(*check.record));
}
// Lines as the writer writes them are read where they stand, the rest by the parser: both read
// every line alike, whatever its texts hold, and a line the parser refuses is refused.
TEST(RecordLine, TheLineCheckedWhereItStandsReadsAsTheParserReadsIt)
{
    Record texts = FullRecord();
    // Brings together what makes a text hard to scan in place: a tab, quotes and a backslash that
    // are written as escapes, control characters, and characters of two, three and four bytes.
    texts.description = "tab\there \"quoted\" back\\slash \x01 ctl \x7F, é 中 😀";
    // A partial outcome is refused without an error and a failure, so both are set to keep this a
    // valid line.
    texts.error = "x";
    texts.outcome = Outcome::Partial;
    texts.failure = RecordFailure::Unplugged;
    Record nulls = FullRecord();
    nulls.host.reset();
    nulls.portNumber.reset();
    nulls.threshold.reset();
    nulls.range.reset();
    nulls.seq.reset();
    nulls.id.reset();
    nulls.operatorName.reset();
    Record big = FullRecord();
    // Beyond the largest signed 64-bit number, 9223372036854775807, but within the unsigned range,
    // so a reader that counts in signed numbers would lose it.
    big.seq = 9999999999999999999ULL;
    big.portNumber = 0;
    const std::string written = RecordJsonLine(FullRecord());
    // Changes the first place where from occurs. If from is not in the line, find gives npos and
    // replace throws, so an edit that no longer fits cannot pass unnoticed.
    auto edited = [&](const std::string& from, const std::string& to)
    {
        std::string line = written;
        line.replace(line.find(from), from.size(), to);
        return line;
    };
    // Cutting before a group's first key and closing the brace gives the two older forms of a
    // line: old ends with station, middle with attempt.
    const std::string old = written.substr(0, written.find(",\"socket\"")) + "}";
    const std::string middle = written.substr(0, written.find(",\"failure\"")) + "}";
    // Among the refused lines, 01 has a leading zero, which JSON forbids, C0 AF is an overlong
    // form of a slash, ED A0 80 is half of a surrogate pair, and \x is no JSON escape. The doubled
    // id needs a check of its own, since a JSON object would simply keep one of the two values.
    const std::vector<std::string> lines = {
        written,
        RecordJsonLine(texts),
        RecordJsonLine(nulls),
        RecordJsonLine(big),
        old,
        middle,
        // Read by the parser: written otherwise than the writer writes.
        edited("\"sent\":5", "\"sent\": 5"),
        edited("\"duration_ms\":612", "\"duration_ms\":6.5e2"),
        edited("\"line 2\"", R"("line\u0020\/2")"),
        edited("\"seq\":1", "\"seq\":18446744073709551615"),
        edited("\"done\"", R"("\u0064one")"),
        written + " ",
        // Refused by both.
        edited("\"seq\":1", "\"seq\":01"),
        edited("\"seq\":1", "\"seq\":-1"),
        edited("\"S1\"", "\"S\x01\""),
        edited("\"S1\"", "\"S\xC0\xAF\""),
        edited("\"S1\"", "\"S\xED\xA0\x80\""),
        edited("\"S1\"", R"("S\x")"),
        edited("\"seq\":1", "\"seq\":1.0e"),
        written.substr(0, 40),
        edited(R"(,"id")", R"(,"id":null,"id")"),
        edited("\"attempt\":3", "\"attempt\":true"),
    };
    for (const std::string& line : lines)
    {
        const RecordLineCheck checked = ReadRecordLine(line);
        const RecordLineCheck parsed = ReadRecordLineByParser(line);
        // An ASSERT, because the lines below dereference both records once the parsed one is known
        // to be there.
        ASSERT_EQ(parsed.record.has_value(), checked.record.has_value())
            << line << " -> " << parsed.why;
        // Refused lines must agree in the wording of the reason too, so nobody can tell from a
        // message which way the line was read.
        EXPECT_EQ(parsed.why, checked.why) << line;
        if (!parsed.record)
            continue;
        EXPECT_EQ(parsed.record->text, checked.record->text) << line;
        EXPECT_EQ(parsed.record->time, checked.record->time) << line;
        EXPECT_EQ(parsed.record->seq, checked.record->seq) << line;
        EXPECT_EQ(RecordCsvRow(*parsed.record), RecordCsvRow(*checked.record)) << line;
        // Compared with a plain parse of the same line, so the two ways in cannot agree on a value
        // that both got wrong.
        EXPECT_EQ(parsed.record->Object(), Json::parse(line)) << line;
    }
    // What the program writes is printed as it was written.
    for (const std::string& line : {written, RecordJsonLine(texts), old, middle})
    {
        const RecordLineCheck check = ReadRecordLine(line);
        ASSERT_TRUE(check.record) << line;
        EXPECT_EQ(line, RecordJsonText(*check.record));
    }
    const RecordLineCheck check = ReadRecordLine(RecordJsonLine(texts));
    ASSERT_TRUE(check.record);
    // Text() gives the description with its escapes resolved, while Value() gives the JSON as it
    // stands in the line, so the failure comes back with its quotes.
    EXPECT_EQ(*texts.description, check.record->Text(RecordKeyIndex("description")));
    EXPECT_EQ("\"unplugged\"", check.record->Value(RecordKeyIndex("failure")).value_or(""));
    // An older line has no seq key at all, and asking for it gives no value.
    EXPECT_FALSE(ReadRecordLine(old).record->Value(RecordKeyIndex("seq")));
}

// A record's id: a version 4 UUID, a new one each time.
TEST(RecordLine, AnIdIsARandomUuidOfItsOwn)
{
    std::set<std::string> ids;
    for (int n = 0; n < 1000; ++n)
    {
        const std::optional<std::string> id = NewRecordId();
        ASSERT_TRUE(id);
        // The new id is held against the same check that the reader applies to a line's id, so an
        // id that is made can be read back.
        EXPECT_TRUE(IsRecordId(*id)) << *id;
        // A repeat among 1000 random ids is so unlikely that one here points to a generator that
        // starts over or stands still.
        EXPECT_TRUE(ids.insert(*id).second) << *id << " twice";
    }
}
} // namespace
