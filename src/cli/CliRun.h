#pragma once

// tarvex-cli as a whole: its arguments in, its exit status out, what it says on out and err.

#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ports/PortFailure.h"
#include "ports/PortList.h"

// As --help lists them; interruptions have theirs in Interrupts.h. When several apply, a
// failure of the device operation wins, then an interruption, then 8, then 7.
enum CliExitStatus
{
    kExitDone = 0,
    kExitWriteFailed = 1,
    kExitUsage = 2,
    kExitNoPort = 3,
    kExitPermissionDenied = 4,
    kExitBusy = 5,
    kExitOpenFailed = 6,
    kExitOutputFailed = 7, // the result could not be written to standard output
    kExitRecordFailed = 8  // a record asked for explicitly could not be written
};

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
    // Set by program and zero: what reached the sensor, said when the result cannot be written.
    std::string sentNote;
};

int RunCli(const std::vector<std::string>& args, CliContext& context);

// One line on err, named as the diagnostic lines are: "tarvex-cli: text".
void Say(CliContext& context, const std::string& text);

// The exit status once standard output has been flushed: written says whether all of it was,
// error is the system's error when not. A result lost after the sensor was reached is said on
// err with what reached it, so that nobody sends the command again for nothing.
int StatusAfterOutput(int status, bool written, int error, CliContext& context);
