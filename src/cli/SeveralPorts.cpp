/*
 * Sends the command to several ports, a thread for each, and tells the results once all have
 * ended. Bad options, a threshold that gives no command and two names for one port are refused
 * before any thread starts. While the units run, runs[i] collects what port i's attempts came to;
 * afterwards results[i] is made from it, failures are said on standard error, and finish writes
 * standard output in the order given. A refusal ends in the same finish, so its output has the
 * same shape.
 */
#include "cli/SeveralPorts.h"

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/FixtureCommand.h"
#include "cli/PortWait.h"
#include "cli/RunsTogether.h"
#include "cli/SocketRuns.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "station/UnitsTogether.h"

namespace
{
// A port's line on standard output: the station's keywords, English in every language.
std::string PortLine(const std::string& given, const OperationResult& result, std::uint32_t attempt)
{
    // The note ends the line: on attempt 1 it is the newline alone, on attempt 2 " (attempt 2)"
    // and the newline.
    const std::string note = AttemptNote(attempt) + "\n";
    switch (result.outcome)
    {
    case Outcome::Done:
        return given + ": done: " +
               TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                      {HexBytes(result.bytes), result.port}) +
               note;
    case Outcome::Partial: return given + ": partial: " + OneLine(ToldOf(result)) + note;
    // Both share the return after the switch: a port's line knows only done, partial and failed.
    case Outcome::Failed:
    case Outcome::Interrupted: break;
    }
    return given + ": failed: " + OneLine(ToldOf(result)) + note;
}
} // namespace

CliRunResult RunOnPorts(const CliOptions& options, CliContext& context)
{
    const bool program = options.command == CliCommand::Program;
    std::vector<SocketRun> runs;
    if (const BothTexts unread = SocketRunsOf(options, runs); !unread.Empty())
        return UnreadFixture(options, unread, context);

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
            if (options.retries > 0)
                result.attempt = runs[i].attempt;
            // The first port in the order given that is not done sets the exit status: after done,
            // no port, write failed it is the one for no port, whichever ended first in time.
            if (status == kExitDone)
                status = result.exitCode;
            if (options.json)
            {
                std::string object = OperationJson(result);
                object.pop_back(); // its newline: the array is one line
                json += (i == 0 ? "[" : ", ") + object;
            }
            else
                context.out << PortLine(runs[i].given, result, runs[i].attempt);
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
    // One listing serves both the search for repeated ports and each run's first attempt; a later
    // attempt looks for its port anew.
    const std::shared_ptr<const PortList> listed = PortsNow(context.tableRoot);
    if (const BothTexts repeated = RepeatedPorts(runs, *listed); !repeated.Empty())
    {
        context.err << UsageText();
        return refuse(repeated);
    }

    // The signals are blocked before the threads start, so that every thread inherits the block
    // and only this one takes them.
    InterruptWatch interrupts;
    RelayedInterrupts relayed;
    const WaitPolicy policy = PolicyOf(options, false);
    // Guards context.err, which the runs' threads write through WholeLines and the callback below
    // writes directly.
    std::mutex errLock;
    // runs keeps its size from here on and each run's thread works on its own element, so the
    // threads need no lock for it.
    RunUnitsTogether(
        runs.size(),
        [&](std::size_t i, std::uint32_t attempt)
        {
            return RunSocketAttempt(runs[i], runs[i].prepared.request, attempt, policy, relayed,
                                    context, errLock, listed);
        },
        options.retries, WatchForRunsTogether(interrupts, relayed),
        [&](std::size_t i, std::uint32_t attempt, const UnitResult& unit, bool last)
        {
            runs[i].unit = unit;
            runs[i].attempt = attempt;
            const std::lock_guard<std::mutex> lock(errLock);
            // RecordKept stands before the && so that it is called for every attempt, also after
            // one has failed. A lost record is not forgotten: false for attempt 1 and true for
            // attempt 2 leave false.
            runs[i].recorded = RecordKept(options, unit, context) && runs[i].recorded;
            if (!last)
            {
                SayTriedAgain(runs[i].given, SocketResult(runs[i], 0, "", context), attempt,
                              context);
            }
        });
    // Taken in any case: a signal left pending would end the process once it is let through.
    const int interrupted = interrupts.Pending();
    const std::string interruptedBy = interrupts.Name();

    bool saidInterrupted = false;
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const SocketRun& run = runs[i];
        const bool recorded = run.recorded;
        OperationResult& result = results[i];
        result = SocketResult(run, interrupted, interruptedBy, context);
        if (result.error && result.outcome != Outcome::Done)
            Say(context, run.given + ": " + ToldOf(result));
        if (!run.unit.tried && !run.listing.empty())
            context.err << run.listing << "\n";
        // Each done port would repeat the same interruption; the first says it for all.
        if (result.outcome == Outcome::Done && interrupted && !saidInterrupted)
        {
            Say(context, ToldOf(result));
            saidInterrupted = true;
        }
        // Only a done port takes the record's status: one that failed keeps the status of its own
        // failure. finish reads exitCode, so it is settled before.
        if (!recorded && result.exitCode == kExitDone)
            result.exitCode = kExitRecordFailed;
    }
    return finish();
}
