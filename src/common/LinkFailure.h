#pragma once

// What the serial link knows of its last failure, handed to the floors that tell the user why:
// plain data, so that they need not know the link.

#include <cstdint>
#include <string>

struct LinkFailure
{
    // Of the last failed call to the system in Open or Write: its error number (errno,
    // GetLastError; 0 for a failure the system has no number for) and its own words.
    int systemError = 0;
    std::string systemMessage;
    // How many bytes the last Write got out to the port, up to its failure.
    std::uint32_t bytesWritten = 0;
};
