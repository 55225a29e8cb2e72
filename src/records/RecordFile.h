#pragma once

// Writing records: where the file is, who and where the operation ran, and the append itself.

#include <optional>
#include <string>

#include "records/Record.h"

struct RecordWriteResult
{
    bool ok = false;
    std::string reason; // when not ok: one line naming the file and what failed, in the user's
                        // language, and the system's reason
};

// Appends the record as one line to the file at path (UTF-8), making its missing folders. An
// empty path (no default place) fails with the reason.
// The line is whole in the file or absent, even with other processes appending beside it;
// it is on disk when this returns ok. It starts a line of its own after a last line left
// without its end (a crash, a full disk), which stays as it is. Only the file's last byte is
// read, so the cost does not grow with it.
RecordWriteResult AppendRecord(const std::string& path, const Record& record);

// Linux: $XDG_STATE_HOME/tarvex-programmer/records.jsonl, or under $HOME/.local/state when
// XDG_STATE_HOME is unset, empty or relative. Windows: tarvex-programmer\records.jsonl under
// %LOCALAPPDATA%. Empty when the system names no such folder.
std::string DefaultRecordPath();

// This computer's name and the user running the program, in UTF-8; none when the system
// cannot tell.
std::optional<std::string> RecordHostName();
std::optional<std::string> RecordUserName();
