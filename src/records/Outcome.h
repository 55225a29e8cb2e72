#pragma once

// How one device operation ended: the one outcome every front end and every record speaks of.

#include <cstdint>
#include <optional>
#include <string_view>

enum class Outcome
{
    Done,       // the port took every byte
    Partial,    // some bytes went out, then a write failed
    Failed,     // none went out
    Interrupted // ended before the first byte: none went out
};

// "done", "partial" or "failed", as records and --json name it: an interruption sent nothing,
// so it reads "failed".
const char* OutcomeName(Outcome outcome);

// The outcome a record's name stands for: done, partial or failed; none for any other text.
std::optional<Outcome> OutcomeNamed(std::string_view name);

// What kind of failure a record names, in a fixed English word for scripts and databases.
enum class RecordFailure
{
    NotFound,    // "not_found": no such port, gone when opened, a fixture's socket not connected
    Denied,      // "denied": the user may not open the port
    Busy,        // "busy": another program holds the port
    SetupFailed, // "setup_failed": any other failure to open or set up the port
    Unplugged,   // "unplugged": a write failed because the device went away
    WriteFailed, // "write_failed": any other write failure
    Interrupted  // "interrupted": a signal ended it before the command was whole
};

const char* RecordFailureName(RecordFailure failure);
std::optional<RecordFailure> RecordFailureNamed(std::string_view name);

// A write that failed once sent bytes had gone out.
Outcome OutcomeOfFailedWrite(std::uint32_t sent);
