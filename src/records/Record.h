#pragma once

// The record of one Program or Send Zero Command operation: what was meant, where it went and
// how it ended, kept as one JSON line in a file that only ever grows.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/Outcome.h"

enum class RecordOperation
{
    Program,
    Zero
};

struct Record
{
    std::chrono::system_clock::time_point time; // when the operation started
    std::string program;                        // "tarvex-programmer" or "tarvex-cli"
    std::string version;
    std::optional<std::string> host;
    std::optional<std::string> user;
    RecordOperation operation = RecordOperation::Program;
    std::optional<std::string> port;
    std::optional<std::string> description;
    std::optional<std::string> vid;
    std::optional<std::string> pid;
    std::optional<std::string> serial;
    std::optional<std::int64_t> portNumber;
    std::optional<std::string> range; // "4g" or "12g"; none for zero
    std::optional<std::uint32_t> threshold;
    std::vector<unsigned char> bytes; // the command, as meant
    std::uint32_t sent = 0;           // how many the port took
    Outcome outcome = Outcome::Failed;
    std::optional<std::string> error; // none when done
    std::chrono::milliseconds duration{0};
    std::optional<std::string> unit;
    std::optional<std::string> station;
    // The fixture's socket ("S1"), or the position of several ports ("1"); none for one port.
    std::optional<std::string> socket;
    std::optional<std::uint32_t> batch;   // a station's batch, from 1; none outside a station
    std::uint32_t attempt = 1;            // from 1; a retry counts up
    std::optional<RecordFailure> failure; // none when done
    std::optional<std::string> operatorName;
    // 1, 2, 3... within its file, given by AppendRecord under the file's lock; none when the
    // writer may not read the file back.
    std::optional<std::uint64_t> seq;
    // A random UUID (version 4), the key a database keeps the record by; none only when the
    // system gave no random bytes.
    std::optional<std::string> id;
};

// The keys of a record line, in the order every line has them.
const std::vector<std::string>& RecordKeys();

// The keys added after the first records were written, at the end of RecordKeys(), a group for
// each time keys were added: a line from before a group has none of its keys, nor those of the
// groups after it, and is kept as it was written.
const std::vector<std::vector<std::string>>& LaterRecordKeyGroups();

// A new random UUID, version 4, in lower case ("3f2b...-4...-a..."); none when the system gives
// no random bytes.
std::optional<std::string> NewRecordId();

// "3f2b6c1e-9d0a-4c5b-8e7f-1a2b3c4d5e6f": lower-case hex, version 4, RFC 4122's variant.
bool IsRecordId(std::string_view text);

// "2026-12-16T01:02:03.456Z": UTC, milliseconds, so that the texts sort as the times do.
std::string RecordTimeText(std::chrono::system_clock::time_point time);

// "40 F2 00 FA 00", as tarvex-cli prints a command.
std::string RecordBytesText(const std::vector<unsigned char>& bytes);

// The record as one line of JSON, without the line's end. Text that is not valid UTF-8 (a
// device's strings) is written with U+FFFD in its place; a reason's line breaks become "; ".
std::string RecordJsonLine(const Record& record);
