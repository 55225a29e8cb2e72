#pragma once

// What the record file needs from the system, one file per platform (posix/, win32/).

#include <chrono>
#include <string>

#include "records/RecordFile.h"

// Appends line (its end included) to the file at path under an exclusive lock, making the
// missing folders, after a line end of its own when the last byte is none; the line is flushed
// to disk, or removed again if only part of it went in.
RecordWriteResult AppendLineToFile(const std::string& path, const std::string& line);

// Another program holding the lock longer than this is stuck; the operation must not wait on it.
constexpr std::chrono::seconds kLockPatience{10};

// The failure when another writer held the lock for all of kLockPatience.
RecordWriteResult LockTimedOut(const std::string& path);
