#pragma once

// tarvex-cli's standard output and error carry UTF-8 text. A Windows console shows bytes in its
// own code page, which is seldom UTF-8: there the text goes through the console's wide call,
// and the console's code page is left as it is. Written to a file or a pipe, and on other
// systems, the bytes go out as they are.

#include <cstddef>
#include <memory>

enum class StandardStream
{
    Output,
    Error
};

// Writes the UTF-8 text to the stream, whole; false when the stream refused it. One file per
// platform (posix/, win32/).
bool WriteToStream(StandardStream stream, const char* text, std::size_t size);

// The length of text without a UTF-8 sequence that is cut off at its end (at most 3 bytes), so
// that a character split between two writes reaches a console whole.
std::size_t WholeUtf8Length(const char* text, std::size_t size);

// While it lives, std::cout, std::cerr and the diagnostic lines write through WriteToStream: a
// flush writes what the streams hold, and a failed write fails the stream, as their own buffers
// do.
class Utf8StandardStreams
{
public:
    Utf8StandardStreams();
    ~Utf8StandardStreams();
    Utf8StandardStreams(const Utf8StandardStreams&) = delete;
    Utf8StandardStreams& operator=(const Utf8StandardStreams&) = delete;

private:
    struct Buffers;
    std::unique_ptr<Buffers> m_buffers;
};
