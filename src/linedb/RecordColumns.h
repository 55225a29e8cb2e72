#pragma once

// The table tarvex_records in the line's database: one column per record key, named as the key,
// in the order of RecordKeys(), with id its primary key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

enum class ColumnType
{
    Text,      // TEXT
    Integer,   // BIGINT
    Real,      // DOUBLE PRECISION
    Timestamp, // TIMESTAMP, in UTC, to the millisecond
    Id         // VARCHAR(36), the primary key
};

struct RecordColumn
{
    std::string key;
    ColumnType type = ColumnType::Text;
};

constexpr const char* kRecordTable = "tarvex_records";

// Every key of RecordKeys(), and id at the end while the records have none of their own.
const std::vector<RecordColumn>& RecordColumns();

// The SQL type of a column, as CREATE TABLE names it.
const char* ColumnSqlType(ColumnType type);

// One record's values, in the order of RecordColumns(): each a JSON string, number or null.
// clang-tidy 14 looks for throws inside the JSON value's noexcept moves.
struct RecordRow // NOLINT(bugprone-exception-escape)
{
    std::vector<nlohmann::json> values;
};

// A line of a record file as the row it is pushed as; empty with why (in the user's language)
// when the line is no record.
std::optional<RecordRow> RowOfLine(std::string_view line, std::string& why);
