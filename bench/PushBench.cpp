// The rows of records push's figure: 100,000 record lines in FOLDER/records.jsonl, and the same
// rows as psql's \copy loads them, FOLDER/records.csv (a header, then each row with its id as
// records push derives it), so that both put the same rows into the same table.
//   push_bench FOLDER [COUNT]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchRecords.h"
#include "linedb/RecordColumns.h"
#include "records/Record.h"
#include "records/RecordLine.h"

namespace
{
// Eight sockets to a batch, as a fixture's station writes them.
Record Sample(std::int64_t ms, int n)
{
    Record record = BenchRecord(ms, n);
    record.socket = "S" + std::to_string(n % 8 + 1);
    record.batch = static_cast<std::uint32_t>(n / 8 + 1);
    return record;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: push_bench FOLDER [COUNT]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    std::ofstream lines(folder + "/records.jsonl", std::ios::binary);
    std::ofstream csv(folder + "/records.csv", std::ios::binary);
    std::string header;
    for (const RecordColumn& column : RecordColumns())
        header += (header.empty() ? "" : ",") + column.key;
    csv << header << "\n";
    for (int n = 0; n < count; ++n)
    {
        const std::string line = RecordJsonLine(Sample(1797382923456 + n * 60000LL, n));
        lines << line << "\n";
        std::string why;
        const std::optional<RecordRow> row = RowOfLine(line, why);
        if (!row)
        {
            std::fprintf(stderr, "not a record: %s\n", why.c_str());
            return 1;
        }
        std::string fields;
        for (std::size_t i = 0; i < row->values.size(); ++i)
        {
            const nlohmann::json& value = row->values[i];
            if (i > 0)
                fields += ',';
            if (value.is_string())
                fields += CsvField(value.get<std::string>());
            else if (!value.is_null())
                fields += value.dump();
        }
        csv << fields << "\n";
    }
    lines.close();
    csv.close();
    return lines && csv ? 0 : 1;
}
