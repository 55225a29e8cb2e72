#include "linedb/RecordColumns.h"

#include <algorithm>
#include <map>

#include "linedb/RecordId.h"
#include "records/Record.h"
#include "records/RecordLine.h"

namespace
{
// The type of every key a record has or had; a key not named here is kept as text.
ColumnType TypeOf(const std::string& key)
{
    static const std::map<std::string, ColumnType> kTypes = {
        {"time", ColumnType::Timestamp},   {"program", ColumnType::Text},
        {"version", ColumnType::Text},     {"host", ColumnType::Text},
        {"user", ColumnType::Text},        {"operation", ColumnType::Text},
        {"port", ColumnType::Text},        {"description", ColumnType::Text},
        {"vid", ColumnType::Text},         {"pid", ColumnType::Text},
        {"serial", ColumnType::Text},      {"port_number", ColumnType::Integer},
        {"range", ColumnType::Text},       {"threshold", ColumnType::Integer},
        {"bytes", ColumnType::Text},       {"sent", ColumnType::Integer},
        {"outcome", ColumnType::Text},     {"error", ColumnType::Text},
        {"duration_ms", ColumnType::Real}, {"unit", ColumnType::Text},
        {"station", ColumnType::Text},     {"socket", ColumnType::Text},
        {"batch", ColumnType::Integer},    {"attempt", ColumnType::Integer},
        {"failure", ColumnType::Text},     {"operator", ColumnType::Text},
        {"seq", ColumnType::Integer},      {"id", ColumnType::Id},
    };
    const auto found = kTypes.find(key);
    return found != kTypes.end() ? found->second : ColumnType::Text;
}

std::size_t IdColumn()
{
    const std::vector<RecordColumn>& columns = RecordColumns();
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [](const RecordColumn& column) { return column.key == "id"; });
    return static_cast<std::size_t>(found - columns.begin());
}
} // namespace

const std::vector<RecordColumn>& RecordColumns()
{
    static const std::vector<RecordColumn> columns = []
    {
        std::vector<RecordColumn> made;
        for (const std::string& key : RecordKeys())
            made.push_back({key, TypeOf(key)});
        if (std::none_of(made.begin(), made.end(),
                         [](const RecordColumn& column) { return column.key == "id"; }))
            made.push_back({"id", ColumnType::Id});
        return made;
    }();
    return columns;
}

const char* ColumnSqlType(ColumnType type)
{
    switch (type)
    {
    case ColumnType::Text: return "TEXT";
    case ColumnType::Integer: return "BIGINT";
    case ColumnType::Real: return "DOUBLE PRECISION";
    case ColumnType::Timestamp: return "TIMESTAMP";
    case ColumnType::Id: return "VARCHAR(36)";
    }
    return "TEXT";
}

// The one place that reads a record line for the database: each key and its value or null.
std::optional<RecordRow> RowOfLine(std::string_view line, std::string& why)
{
    RecordLineCheck check = ReadRecordLine(line);
    if (!check.record)
    {
        why = check.why;
        return std::nullopt;
    }
    const ReadRecord& record = *check.record;
    RecordRow row;
    row.values.reserve(RecordColumns().size());
    // Each column's value as the line holds it: a key the line is from before is null.
    for (const RecordColumn& column : RecordColumns())
    {
        const std::size_t key = RecordKeyIndex(column.key);
        const std::optional<std::string_view> value = key < kRecordKeyCount ? record.Value(key)
                                                                            : std::nullopt;
        row.values.push_back(value ? nlohmann::json::parse(*value) : nlohmann::json(nullptr));
    }
    nlohmann::json& id = row.values[IdColumn()];
    if (!id.is_string())
        id = NameBasedRecordId(line);
    return row;
}
