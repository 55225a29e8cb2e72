// A line of a record file, as tarvex-cli records reads it: any bytes are judged without a
// crash, and a line taken as a record is written out again as a record that reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/RecordLine.h"

namespace
{
[[noreturn]] void Fail(const std::string& line, const char* what)
{
    std::fprintf(stderr, "record line of %zu bytes: %s\n", line.size(), what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const RecordLineCheck check = ReadRecordLine(line);
    if (!check.record)
    {
        if (check.why.empty())
            Fail(line, "refused without a reason");
        return 0;
    }
    if (!IsRecordTime(check.record->time))
        Fail(line, "taken with a time that is no record time");
    // The reader that checks a line where it stands takes what the parser takes, the same.
    const RecordLineCheck parsed = ReadRecordLineByParser(line);
    if (!parsed.record)
        Fail(line, "taken, though the parser refuses it");
    if (parsed.record->text != check.record->text || parsed.record->seq != check.record->seq ||
        parsed.record->outcome != check.record->outcome ||
        RecordCsvRow(*parsed.record) != RecordCsvRow(*check.record))
        Fail(line, "read otherwise than the parser reads it");

    const std::string json = RecordJsonText(*check.record);
    if (json.find('\n') != std::string::npos || json.find('\r') != std::string::npos)
        Fail(line, "written out over more than one line");
    const RecordLineCheck again = ReadRecordLine(json);
    if (!again.record)
        Fail(line, "written out as a line that is refused");
    if (RecordJsonText(*again.record) != json)
        Fail(line, "written out differently the second time");

    const std::string row = RecordCsvRow(*check.record);
    // No field of the CSV row, its quotes undone, starts with what a spreadsheet would run.
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i <= row.size(); ++i)
    {
        const char c = i < row.size() ? row[i] : ',';
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"')
        {
            field += '"';
            ++i;
        }
        else if (c == '"' && (quoted || field.empty()))
            quoted = !quoted;
        else if (c == ',' && !quoted)
        {
            if (!field.empty() &&
                std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos)
                Fail(line, "a CSV field starts with a formula character");
            field.clear();
        }
        else
            field += c;
    }
    return 0;
}
