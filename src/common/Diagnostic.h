#pragma once

// What the user is not shown but whoever started the program from a terminal, or reads the
// journal, may need: one line on standard error, "<program>: <subject>: <reason>". Here, below
// every other folder, so that the serial link and the settings store can write it too.

#include <cstdio>
#include <string>

// The name that starts every line: the window program's unless a program sets its own.
inline std::string& DiagnosticProgramName()
{
    static std::string name = "tarvex-programmer";
    return name;
}

// Where the lines go: standard error as bytes, unless a program writes them its own way
// (tarvex-cli, so that a Windows console shows them as the characters they are).
using DiagnosticWriter = void (*)(const std::string& line);
inline DiagnosticWriter& DiagnosticOutput()
{
    static DiagnosticWriter writer = nullptr;
    return writer;
}

// The same for the calling thread alone, asked first: one unit's run among many filters its own
// lines without touching another's.
inline DiagnosticWriter& ThreadDiagnosticOutput()
{
    thread_local DiagnosticWriter writer = nullptr;
    return writer;
}

inline void WriteDiagnostic(const std::string& subject, const std::string& reason)
{
    const std::string line = DiagnosticProgramName() + ": " + subject + ": " + reason + "\n";
    // One write, so that lines of several threads never mix.
    if (const DiagnosticWriter own = ThreadDiagnosticOutput())
        own(line);
    else if (const DiagnosticWriter writer = DiagnosticOutput())
        writer(line);
    else
        std::fwrite(line.data(), 1, line.size(), stderr);
}
