#include "cli/SocketRuns.h"

#include <cstddef>
#include <ostream>
#include <sstream>
#include <utility>

#include "cli/FixtureCommand.h"
#include "ports/PortChoice.h"
#include "ports/PortList.h"
#include "serial/rs232.h"
#include "station/FixtureFile.h"
#include "station/SamePort.h"

BothTexts SocketRunsOf(const CliOptions& options, std::vector<SocketRun>& runs)
{
    if (options.fixture)
    {
        std::vector<FixtureSocket> sockets;
        if (BothTexts unread = ReadFixtureFile(*options.fixture, sockets); !unread.Empty())
            return unread;
        for (const FixtureSocket& socket : sockets)
        {
            SocketRun run;
            run.given = socket.name;
            run.port = socket.port;
            run.socket = socket.name;
            runs.push_back(std::move(run));
        }
    }
    else
        for (const std::string& port : options.ports)
        {
            SocketRun run;
            run.given = port;
            run.port = port;
            runs.push_back(std::move(run));
        }
    // No port given: the one the window stored (--from-settings).
    if (runs.empty())
        runs.emplace_back();
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        SocketRun& run = runs[i];
        CliOptions one = options;
        if (!run.port.empty())
            one.port = run.port;
        run.prepared = Prepare(one);
        if (run.port.empty())
            run.given = run.port = run.prepared.port;
        // The record's socket: the fixture's name, or the place among several ports from 1;
        // none for one port alone.
        if (run.socket || runs.size() > 1)
            run.prepared.request.socket = run.socket ? *run.socket : std::to_string(i + 1);
    }
    return {};
}

std::shared_ptr<const PortList> PortsNow(const std::string& tableRoot)
{
    auto ports = std::make_shared<PortList>();
    ListSerialPorts(*ports, tableRoot);
    DescribePorts(*ports, tableRoot);
    return ports;
}

BothTexts RepeatedPorts(const std::vector<SocketRun>& runs, const PortList& ports)
{
    std::vector<std::string> given;
    given.reserve(runs.size());
    for (const SocketRun& run : runs)
        given.push_back(run.port);
    return RepeatedPortsAmong(given, ports);
}

namespace
{
// A short step: the calling thread also tells each end as it comes.
const unsigned long kWatchStepMs = 5;
} // namespace

WhileUnitsRun WatchForRunsTogether(InterruptWatch& watch, RelayedInterrupts& relayed)
{
    return [&watch, &relayed]
    {
        if (const int status = watch.Wait(kWatchStepMs); status != 0)
            relayed.Raise(status, watch.Name());
        return relayed.Wait(0) != 0;
    };
}

UnitResult RunSocketAttempt(SocketRun& run, UnitRequest request, std::uint32_t attempt,
                            const WaitPolicy& policy, RelayedInterrupts& interrupts,
                            CliContext& shared, std::mutex& errLock,
                            const std::shared_ptr<const PortList>& listed)
{
    WholeLines lines(shared.err, errLock);
    std::ostream err(&lines);
    std::ostringstream out; // nothing of a run goes to standard output before the end
    CliContext context(out, err, shared.tableRoot);
    PortWait wait(run.port, policy, interrupts, context);
    if (attempt == 1)
        wait.LookFirstIn(listed);
    request.attempt = attempt;
    RunWith(request, wait, interrupts, context);
    rs232 link;
    UnitResult unit = RunUnit(link, request);
    run.waitStatus = wait.Status();
    run.listing = wait.Listing();
    return unit;
}

OperationResult SocketResult(const SocketRun& run, int interrupted, const std::string& by,
                             const CliContext& context)
{
    OperationResult result = ResultOf(run.prepared, run.unit, run.waitStatus, interrupted, by);
    result.socketKey = true;
    result.socket = run.socket;
    // A socket's binding that fits several adapters: never one taken for another, and the
    // socket is as good as not connected.
    if (run.socket && !run.unit.tried && run.waitStatus == kExitUsage)
    {
        PortList ports;
        ListSerialPorts(ports, context.tableRoot);
        DescribePorts(ports, context.tableRoot);
        if (const BothTexts fitting = MatchesSeveral(PortsFitting(run.port, ports));
            !fitting.Empty())
        {
            result.told = ToldOf(result) + "; " + fitting.told;
            result.error = result.error.value_or("") + "; " + fitting.english;
        }
        result.exitCode = kExitNoPort;
    }
    return result;
}

std::string AttemptNote(std::uint32_t attempt)
{
    // The keyword stays English in every language, as the station's others do.
    return attempt > 1 ? " (attempt " + std::to_string(attempt) + ")" : std::string();
}

void SayTriedAgain(const std::string& given, const OperationResult& result, std::uint32_t attempt,
                   CliContext& context)
{
    // TRANSLATORS: follows why an attempt failed; %s is the next attempt's number (2, 3, ...).
    Say(context, (given.empty() ? "" : given + ": ") + OneLine(ToldOf(result)) + "; " +
                     TextIn(TextLanguage::User, N_("trying again (attempt %s)"),
                            {std::to_string(attempt + 1)}));
}
