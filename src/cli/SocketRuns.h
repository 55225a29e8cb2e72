#pragma once

// What program, zero and the station share when they run several sockets at once: the sockets
// read from a fixture or from the ports given, two names for one port found before anything is
// sent, one attempt of a socket on its own thread, and its result as tarvex-cli tells it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOperation.h"
#include "cli/CliOptions.h"
#include "cli/CliResult.h"
#include "cli/CliRun.h"
#include "cli/PortWait.h"
#include "cli/RunsTogether.h"
#include "common/Texts.h"
#include "device/UnitRun.h"
#include "station/UnitsTogether.h"

struct SocketRun
{
    std::string given;                 // how the lines name it: the port as given, or the socket
    std::string port;                  // the port as --port takes it
    std::optional<std::string> socket; // the fixture's name
    Prepared prepared;                 // its request; the record's socket set
    // The attempt that counted, or the last one so far.
    UnitResult unit;
    std::uint32_t attempt = 1;
    int waitStatus = 0;
    std::string listing;
    bool recorded = true; // false when a record asked for with --record was not written
};

// The sockets as the options give them, each prepared: the fixture's (named as the fixture names
// them), or one per --port (the records' socket its place from 1). The usage error when the
// fixture cannot be read.
BothTexts SocketRunsOf(const CliOptions& options, std::vector<SocketRun>& runs);

// The port table now, described.
std::shared_ptr<const PortList> PortsNow(const std::string& tableRoot);

// Two names for one port among the bindings, found among the ports listed: none when all differ.
BothTexts RepeatedPorts(const std::vector<SocketRun>& runs, const PortList& ports);

// The calling thread's watch while the units run: a signal it takes is passed on to every
// unit's waits, and no further attempt begins.
WhileUnitsRun WatchForRunsTogether(InterruptWatch& watch, RelayedInterrupts& relayed);

// One attempt of the socket's unit, on the calling thread: its own wait, link, reporter and
// standard error (whole lines into the shared one). request is the socket's, with its unit and
// batch; the attempt's number is set here. A first attempt looks first in the ports listed just
// before the units began (none: it lists them itself).
UnitResult RunSocketAttempt(SocketRun& run, UnitRequest request, std::uint32_t attempt,
                            const WaitPolicy& policy, RelayedInterrupts& interrupts,
                            CliContext& shared, std::mutex& errLock,
                            const std::shared_ptr<const PortList>& listed);

// The socket's result as tarvex-cli tells it: a binding that fits several adapters names them
// and is as good as not connected (exit 3).
OperationResult SocketResult(const SocketRun& run, int interrupted, const std::string& by,
                             const CliContext& context);

// " (attempt N)" after a line that a retry made (N above 1); nothing for the first.
std::string AttemptNote(std::uint32_t attempt);

// Says on standard error why an attempt will be followed by another.
void SayTriedAgain(const std::string& given, const OperationResult& result, std::uint32_t attempt,
                   CliContext& context);
