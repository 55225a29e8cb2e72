/*
 * Turns one line of a record file into the row that is pushed to the database, and fixes which
 * columns that row has. RecordColumns() builds the column list once from RecordKeys(), and its
 * order is the shared contract: RowOfLine() fills values by that order, and code that builds SQL
 * or binds values must walk the same list. A key the line lacks becomes null, except id, which is
 * derived from the line itself, so pushing the same line again gives the same id.
 */
#include "linedb/RecordColumns.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "linedb/RecordId.h"
#include "records/Record.h"
#include "records/RecordLine.h"

namespace
{
// The type of every key a record has or had; a key not named here is kept as text.
ColumnType TypeOf(const std::string& key)
{
    // The type decides both the SQL column and how a value is bound, so changing an entry here
    // does not alter a table that already has the column.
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

// The index is in range because RecordColumns() appends id when the record keys have none.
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
        // Added only when missing, since a second id column would make the CREATE TABLE statement
        // invalid.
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
    nlohmann::ordered_json& object = check.record->object;
    RecordRow row;
    row.values.reserve(RecordColumns().size());
    // The reader keeps the keys in the order of RecordKeys(), which the columns follow: each is
    // looked for where it should be first.
    auto next = object.begin();
    for (const RecordColumn& column : RecordColumns())
    {
        // With columns time, program, version and a line without program, next waits at version:
        // program misses and is searched for in vain, then version matches at once. Keys out of
        // order are still found, only more slowly.
        auto found = next != object.end() && next.key() == column.key ? next
                                                                      : object.find(column.key);
        if (found == object.end())
        {
            row.values.emplace_back(nullptr);
            continue;
        }
        row.values.emplace_back(std::move(*found));
        next = std::next(found);
    }
    nlohmann::json& id = row.values[IdColumn()];
    // Covers both a missing id and one that is not a string, so code that reads the id as a string
    // can rely on it. Two identical lines without an id share one row.
    if (!id.is_string())
        id = NameBasedRecordId(line);
    return row;
}
