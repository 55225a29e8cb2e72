#pragma once

// tarvex-cli as a whole: its arguments in, its exit status out, what it says on out and err.

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExitStatus.h"
#include "ports/PortFailure.h"
#include "ports/PortList.h"

// The exit status for why a port failed.
int ExitStatusFor(PortFailureKind kind);

struct CliContext
{
    CliContext(std::ostream& output, std::ostream& errors, std::string table = kSystemPortTable)
        : out(output), err(errors), tableRoot(std::move(table))
    {
    }

    std::ostream& out;
    std::ostream& err;
    // station: where the units' identifiers come from, and whether a person types them there
    // (then each is asked for on err).
    std::istream* in = nullptr;
    bool interactive = false;
    std::string tableRoot = kSystemPortTable; // where the system lists its ports
};

// What main needs of a run: the exit status, and for program and zero what reached the sensor,
// said when the result cannot be written.
struct CliRunResult
{
    explicit CliRunResult(int exitStatus, std::string note = {})
        : status(exitStatus), sentNote(std::move(note))
    {
    }

    int status;
    std::string sentNote;
};

CliRunResult RunCli(const std::vector<std::string>& args, CliContext& context);

// One line on err, named as the diagnostic lines are: "tarvex-cli: text".
void Say(CliContext& context, const std::string& text);

// The exit status once standard output has been flushed: written says whether all of it was,
// error is the system's error when not. A result lost after the sensor was reached is said on
// err with what reached it, so that nobody sends the command again for nothing.
int StatusAfterOutput(const CliRunResult& run, bool written, int error, CliContext& context);
