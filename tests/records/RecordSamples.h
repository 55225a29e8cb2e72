#pragma once

// What the record tests share: a record with every field set, and files as lines.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "records/Record.h"

// 2026-12-16T01:02:03.456Z, as milliseconds since 1970.
constexpr std::int64_t kSampleTimeMs = 1797382923456;

std::chrono::system_clock::time_point TimeFromMs(std::int64_t ms);

// A Program operation that went through, every optional field given; seq 1, as the first
// record of a file.
Record FullRecord();

// The lines of a file, each without its "\n"; the last one too when the file does not end
// with one (so that a part line shows).
std::vector<std::string> FileLines(const std::string& path);
std::string FileText(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Sets an environment variable (none: unsets it) for the life of the object, then restores it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};
