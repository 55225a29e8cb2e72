#include "cli/SeveralPorts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/FixtureCommand.h"
#include "ports/PortChoice.h"
#include "cli/PortWait.h"
#include "cli/RunsTogether.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "serial/rs232.h"
#include "station/FixtureFile.h"
#include "station/SamePort.h"

#include <optional>

namespace
{
// How often the main thread looks for the runs' end while it watches for signals.
const unsigned long kWatchStepMs = 5;

struct PortRun
{
    std::string given; // how the lines name it: the port as given, or the socket
    std::string port;  // the port as --port takes it
    std::optional<std::string> socket;
    Prepared prepared;
    UnitResult unit;
    int waitStatus = 0;
    std::string listing;
};

// One port's run, on its own thread: its own wait, link, reporter and standard error.
void RunPort(PortRun& run, const WaitPolicy& policy, RelayedInterrupts& interrupts,
             CliContext& shared, std::mutex& errLock)
{
    WholeLines lines(shared.err, errLock);
    std::ostream err(&lines);
    std::ostringstream out; // nothing of a run goes to standard output before the end
    CliContext context(out, err, shared.tableRoot);
    PortWait wait(run.port, policy, interrupts, context);
    RunWith(run.prepared.request, wait, interrupts, context);
    rs232 link;
    run.unit = RunUnit(link, run.prepared.request);
    run.waitStatus = wait.Status();
    run.listing = wait.Listing();
}

// Reads the fixture into the runs' sockets; the usage error when it cannot be read.
BothTexts ReadSockets(const std::string& path, std::vector<PortRun>& runs)
{
    std::vector<FixtureSocket> sockets;
    if (BothTexts unread = ReadFixtureFile(path, sockets); !unread.Empty())
        return unread;
    for (const FixtureSocket& socket : sockets)
    {
        PortRun run;
        run.given = socket.name;
        run.port = socket.port;
        run.socket = socket.name;
        runs.push_back(std::move(run));
    }
    return {};
}

// A port's line on standard output: the station's keywords, English in every language.
std::string PortLine(const std::string& given, const OperationResult& result)
{
    switch (result.outcome)
    {
    case Outcome::Done:
        return given + ": done: " +
               TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                      {HexBytes(result.bytes), result.port}) +
               "\n";
    case Outcome::Partial: return given + ": partial: " + OneLine(ToldOf(result)) + "\n";
    case Outcome::Failed:
    case Outcome::Interrupted: break;
    }
    return given + ": failed: " + OneLine(ToldOf(result)) + "\n";
}
} // namespace

CliRunResult RunOnPorts(const CliOptions& options, CliContext& context)
{
    const bool program = options.command == CliCommand::Program;
    std::vector<PortRun> runs;
    if (options.fixture)
    {
        if (const BothTexts unread = ReadSockets(*options.fixture, runs); !unread.Empty())
            return UnreadFixture(options, unread, context);
    }
    else
        for (const std::string& port : options.ports)
        {
            PortRun run;
            run.given = port;
            run.port = port;
            runs.push_back(std::move(run));
        }
    std::vector<std::string> bindings;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        PortRun& run = runs[i];
        CliOptions one = options;
        one.port = run.port;
        run.prepared = Prepare(one);
        // The record's socket: the fixture's name, or the place among several ports from 1.
        run.prepared.request.socket = run.socket ? *run.socket : std::to_string(i + 1);
        bindings.push_back(run.port);
    }

    std::vector<OperationResult> results(runs.size());
    const auto finish = [&]()
    {
        int status = kExitDone;
        std::string notes;
        std::string json;
        for (std::size_t i = 0; i < results.size(); ++i)
        {
            OperationResult& result = results[i];
            result.socketKey = true;
            result.socket = runs[i].socket;
            if (status == kExitDone)
                status = result.exitCode;
            if (options.json)
            {
                std::string object = OperationJson(result);
                object.pop_back(); // its newline: the array is one line
                json += (i == 0 ? "[" : ", ") + object;
            }
            else
                context.out << PortLine(runs[i].given, result);
            notes += (notes.empty() ? "" : "; ") + SentNote(result, program);
        }
        if (options.json)
            context.out << json << "]\n";
        return CliRunResult{status, notes};
    };
    // Nothing is sent anywhere: every port gets the same reason.
    const auto refuse = [&](const BothTexts& refusal)
    {
        SayRefusal(options, refusal, context);
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            results[i].port = runs[i].prepared.port;
            results[i].bytes = UnitCommand(runs[i].prepared.request);
            results[i].error = refusal.english;
            results[i].told = refusal.told;
            results[i].exitCode = kExitUsage;
        }
        return finish();
    };
    if (!runs.front().prepared.refusal.Empty())
        return refuse(runs.front().prepared.refusal);
    if (UnitCommand(runs.front().prepared.request).empty())
        return refuse(InBoth(kInvalidThresholdText));
    if (const BothTexts repeated = RepeatedPortsAmong(bindings, context.tableRoot);
        !repeated.Empty())
    {
        context.err << UsageText();
        return refuse(repeated);
    }

    // The signals are blocked before the threads start, so that every thread inherits the block
    // and only this one takes them.
    InterruptWatch interrupts;
    RelayedInterrupts relayed;
    const WaitPolicy policy = PolicyOf(options, false);
    std::mutex errLock;
    std::atomic<std::size_t> ended{0};
    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    for (PortRun& run : runs)
        threads.emplace_back(
            [&run, &policy, &relayed, &context, &errLock, &ended]
            {
                RunPort(run, policy, relayed, context, errLock);
                ++ended;
            });
    while (ended < runs.size())
        if (const int status = interrupts.Wait(kWatchStepMs); status != 0)
            relayed.Raise(status, interrupts.Name());
    for (std::thread& thread : threads)
        thread.join();
    // Taken in any case: a signal left pending would end the process once it is let through.
    int interrupted = interrupts.Pending();
    std::string interruptedBy = interrupts.Name();

    bool saidInterrupted = false;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const PortRun& run = runs[i];
        const bool recorded = RecordKept(options, run.unit, context);
        OperationResult& result = results[i];
        result = ResultOf(run.prepared, run.unit, run.waitStatus, interrupted, interruptedBy);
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
        if (result.error && result.outcome != Outcome::Done)
            Say(context, run.given + ": " + ToldOf(result));
        if (!run.unit.tried && !run.listing.empty())
            context.err << run.listing << "\n";
        if (result.outcome == Outcome::Done && interrupted && !saidInterrupted)
        {
            Say(context, ToldOf(result));
            saidInterrupted = true;
        }
        if (!recorded && result.exitCode == kExitDone)
            result.exitCode = kExitRecordFailed;
    }
    return finish();
}
