// Through the C library's streams, so that the order with what else is written there stays.

#include "cli/StandardStreams.h"

#include <cstdio>

bool WriteToStream(StandardStream stream, const char* text, std::size_t size)
{
    std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
    return std::fwrite(text, 1, size, file) == size && std::fflush(file) == 0;
}
