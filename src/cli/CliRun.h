#pragma once

// tarvex-cli as a whole: its arguments in, its exit status out, what it says on out and err.

#include <ostream>
#include <string>
#include <vector>

#include "ports/PortFailure.h"
#include "ports/PortList.h"

// 0 to 6, as --help lists them; interruptions have theirs in Interrupts.h.
enum CliExitStatus
{
    kExitDone = 0,
    kExitWriteFailed = 1,
    kExitUsage = 2,
    kExitNoPort = 3,
    kExitPermissionDenied = 4,
    kExitBusy = 5,
    kExitOpenFailed = 6
};

// The exit status for why a port failed.
int ExitStatusFor(PortFailureKind kind);

struct CliContext
{
    std::ostream& out;
    std::ostream& err;
    std::string tableRoot = kSystemPortTable; // where the system lists its ports
};

int RunCli(const std::vector<std::string>& args, CliContext& context);
