/*
 * Holds what is written to std::cout and std::cerr and passes it to WriteToStream at a flush or
 * once 64 KiB are held, keeping back a UTF-8 sequence that is still cut off. Utf8StandardStreams
 * puts these buffers into the two streams and takes them out again; diagnostic lines go to
 * standard error directly, past the buffer.
 */
#include "cli/StandardStreams.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "common/Diagnostic.h"

namespace
{
// Enough for any one message; a longer text goes out in pieces of about this size.
constexpr std::size_t kPieceSize = std::size_t{64} * 1024;

class StreamBuffer : public std::streambuf
{
public:
    explicit StreamBuffer(StandardStream stream) : m_stream(stream) {}
    // No more bytes can come, so a cut-off sequence is written as it stands.
    ~StreamBuffer() override { WritePending(m_pending.size()); }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_pending.push_back(traits_type::to_char_type(c));
        if (m_pending.size() >= kPieceSize && !WriteWhole())
            return traits_type::eof();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        m_pending.append(text, static_cast<std::size_t>(size));
        if (m_pending.size() >= kPieceSize && !WriteWhole())
            return 0;
        return size;
    }

    int sync() override { return WriteWhole() ? 0 : -1; }

private:
    // A cut-off tail stays pending, and the flush still counts as done.
    bool WriteWhole() { return WritePending(WholeUtf8Length(m_pending.data(), m_pending.size())); }

    bool WritePending(std::size_t size)
    {
        // What failed is dropped: written again it would fail again, or come out twice.
        const bool written = size == 0 || WriteToStream(m_stream, m_pending.data(), size);
        m_pending.erase(0, size);
        return written;
    }

    StandardStream m_stream;
    std::string m_pending;
};

void WriteDiagnosticLine(const std::string& line)
{
    WriteToStream(StandardStream::Error, line.data(), line.size());
}
} // namespace

std::size_t WholeUtf8Length(const char* text, std::size_t size)
{
    // A sequence has at most 4 bytes, so looking for its lead among the last 4 is enough.
    const std::size_t stop = size > 4 ? size - 4 : 0;
    for (std::size_t i = size; i > stop; --i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i - 1]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation: its lead is further back
        if (byte < 0xC0)
            return size; // ASCII ends the text whole
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        // For "ab" and E2 82, i is 3 at the lead: 2 bytes of 3 are there, so 2 is returned. With
        // AC after them all 3 are there, and the whole size, 5, is returned.
        return size - (i - 1) < length ? i - 1 : size;
    }
    return size; // no lead byte: nothing that a later byte could complete
}

struct Utf8StandardStreams::Buffers
{
    StreamBuffer output{StandardStream::Output};
    StreamBuffer error{StandardStream::Error};
    std::streambuf* previousOutput = nullptr;
    std::streambuf* previousError = nullptr;
};

Utf8StandardStreams::Utf8StandardStreams() : m_buffers(std::make_unique<Buffers>())
{
    std::cout.flush();
    std::cerr.flush();
    m_buffers->previousOutput = std::cout.rdbuf(&m_buffers->output);
    m_buffers->previousError = std::cerr.rdbuf(&m_buffers->error);
    DiagnosticOutput() = WriteDiagnosticLine;
}

Utf8StandardStreams::~Utf8StandardStreams()
{
    DiagnosticOutput() = nullptr;
    // Flushed while the own buffers are still in place; the streams need their former ones back
    // before m_buffers is destroyed. rdbuf also clears a stream's error state, so a failed write
    // must be looked for earlier.
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(m_buffers->previousOutput);
    std::cerr.rdbuf(m_buffers->previousError);
}
