#pragma once

// What the record file needs from the system, one file per platform (posix/, win32/).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "records/RecordFile.h"

// Reads size bytes at offset of the file under the writer's lock into room, all of them: Done,
// Refused when the file was opened for appending only (others may only append to it), or Failed
// (the platform keeps the system's reason).
enum class TailRead
{
    Done,
    Refused,
    Failed
};
using ReadAt = std::function<TailRead(std::uint64_t offset, char* room, std::size_t size)>;

// What to append to a file of size bytes, its line end included, made under the lock from what
// is at the file's end; none when a read failed.
using ComposeLine =
    std::function<std::optional<std::string>(std::uint64_t size, const ReadAt& read)>;

// Appends what compose makes to the file at path under an exclusive lock, making the missing
// folders; it is flushed to disk, or removed again if only part of it went in.
RecordWriteResult AppendLineToFile(const std::string& path, const ComposeLine& compose);

// Another program holding the lock longer than this is stuck; the operation must not wait on it.
constexpr std::chrono::seconds kLockPatience{10};

// The failure when another writer held the lock for all of kLockPatience.
RecordWriteResult LockTimedOut(const std::string& path);

// Fills room with size bytes from the system's random source; false when it gives none.
bool RandomBytes(unsigned char* room, std::size_t size);
