/*
 * Builds the fixed record that the record tests start from, and reads and writes whole files and
 * sets environment variables for them. Files go through as raw bytes, so a test sees exactly what
 * was written, and one that cannot be read or written throws instead of giving an empty result.
 */
#include "RecordSamples.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::chrono::system_clock::time_point TimeFromMs(std::int64_t ms)
{
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::milliseconds(ms)));
}

Record FullRecord()
{
    Record record;
    record.time = TimeFromMs(kSampleTimeMs);
    record.program = "tarvex-cli";
    record.version = "1.0.0";
    record.host = "bench-3";
    record.user = "ana";
    record.operation = RecordOperation::Program;
    record.port = "/dev/ttyUSB0";
    record.description = "FT232R USB UART";
    record.vid = "0403";
    record.pid = "6001";
    record.serial = "A50285BI";
    record.portNumber = 0;
    record.range = "4g";
    record.threshold = 250;
    record.bytes = {0x40, 0xF2, 0x00, 0xFA, 0x00};
    record.sent = 5;
    record.outcome = Outcome::Done;
    record.duration = std::chrono::milliseconds(612);
    record.unit = "S/N 1042";
    record.station = "line 2";
    record.socket = "S1";
    record.batch = 2;
    record.attempt = 3;
    record.operatorName = "Mia Chen";
    record.seq = 1;
    record.id = "0f8e2c4a-1b3d-4e5f-8a6b-7c9d0e1f2a3b";
    return record;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "a\nb" and "a\nb\n" both give a and b. An empty line in the middle is kept as an empty string,
// and an empty file gives no lines.
std::vector<std::string> FileLines(const std::string& path)
{
    const std::string text = FileText(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushed by hand, because the destructor of the stream would drop a write error silently.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

namespace
{
void SetEnv(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
} // namespace

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
{
    // Copied into m_old before SetEnv runs, since setenv may invalidate the pointer from getenv.
    // The name is kept only as a pointer and must outlive the object.
    if (const char* old = std::getenv(name))
        m_old = old;
    SetEnv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was not set before has an empty m_old and is unset again, not left as an
    // empty string.
    SetEnv(m_name, m_old);
}
