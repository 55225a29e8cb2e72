#pragma once

// What the user is not shown but whoever started the program from a terminal, or reads the
// journal, may need: one line on standard error, "tarvex-programmer: <subject>: <reason>".

#include <cstdio>
#include <string>

inline void WriteDiagnostic(const std::string& subject, const std::string& reason)
{
    const std::string line = "tarvex-programmer: " + subject + ": " + reason + "\n";
    // One write, so that lines of several threads never mix.
    std::fwrite(line.data(), 1, line.size(), stderr);
}
