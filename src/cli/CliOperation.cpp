#include "cli/CliOperation.h"

#include "cli/CliOutput.h"
#include "cli/SeveralPorts.h"
#include "cli/SocketRuns.h"
#include "cli/StoredSettings.h"
#include "common/Texts.h"
#include "common/Version.h"
#include "device/Commands.h"
#include "ports/PortFailure.h"
#include "records/RecordFile.h"
#include "serial/rs232.h"
#include "station/UnitsTogether.h"

Prepared Prepare(const CliOptions& options)
{
    Prepared prepared;
    CliRequest request;
    if (options.port)
        request.port = *options.port;
    if (options.range)
        request.range = *options.range;
    if (options.threshold)
        request.threshold = *options.threshold;
    if (options.fromSettings)
        prepared.refusal = FillFromSettings(options, request);
    prepared.port = request.port;

    UnitRequest& unit = prepared.request;
    unit.operation = options.command == CliCommand::Zero ? RecordOperation::Zero
                                                         : RecordOperation::Program;
    unit.range = request.range;
    unit.threshold = request.threshold;
    unit.program = "tarvex-cli";
    unit.version = kTarvexVersion;
    unit.station = options.stationName;
    unit.failureContext = options.command == CliCommand::Station ? FailureContext::StationUnit
                          : options.command == CliCommand::Zero  ? FailureContext::CliZero
                                                                 : FailureContext::CliProgram;
    // Where records go: the programs' own file, the one asked for, or none.
    if (options.recordFile)
        unit.recordPath = *options.recordFile;
    else if (!options.noRecord)
        unit.recordPath = DefaultRecordPath();
    return prepared;
}

void SayRefusal(const CliOptions& options, const BothTexts& refusal, CliContext& context)
{
    Say(context, refusal.told);
    if (options.fromSettings && refusal.english != kInvalidThresholdText)
        context.err << UsageText();
}

void RunWith(UnitRequest& request, PortWait& wait, InterruptSource& interrupts, CliContext& context)
{
    request.port = [&wait](UnitResult& result)
    {
        return wait.Next(result);
    };
    request.settle = [&interrupts](unsigned long ms)
    {
        const int status = interrupts.Wait(ms);
        return Interruption{status, status != 0 ? interrupts.Name() : ""};
    };
    // The link's message in the middle of a write goes where this program's messages go.
    request.reporter = [&context](const std::string& message, const std::string&)
    {
        Say(context, message);
    };
}

bool RecordKept(const CliOptions& options, const UnitResult& result, CliContext& context)
{
    if (!result.record || result.record->ok)
        return true;
    Say(context, TextIn(TextLanguage::User, N_("the operation was not recorded: %s"),
                        {result.record->reason}));
    // --record FILE: failing to write it is exit 8.
    return !options.recordFile;
}

OperationResult ResultOf(const Prepared& prepared, const UnitResult& result, int waitStatus,
                         int interrupted, const std::string& interruptedBy)
{
    OperationResult shown;
    shown.outcome = result.outcome;
    shown.port = result.tried ? result.port.name : prepared.port;
    shown.bytes = result.bytes;
    shown.sent = result.sent;
    if (!result.tried)
    {
        shown.outcome = Outcome::Failed;
        shown.error = result.reason.english;
        shown.told = result.reason.told;
        shown.exitCode = result.refusal == Refusal::InvalidThreshold ? kExitUsage : waitStatus;
        return shown;
    }
    switch (result.outcome)
    {
    case Outcome::Failed:
    case Outcome::Partial:
        // The shared words say how many bytes went out and that the sensor may be partly
        // programmed. A failed write says more than an interruption that came meanwhile.
        shown.error = ExplainFailureInEnglish(result.failure, prepared.request.failureContext) +
                      result.reason.english;
        shown.told = ExplainFailure(result.failure, prepared.request.failureContext) +
                     result.reason.told;
        shown.exitCode = ExitStatusFor(result.failure.kind);
        break;
    case Outcome::Interrupted:
        shown.error = result.reason.Empty() ? UnitErrorText(result) : result.reason.english;
        shown.told = result.reason.Empty() ? UnitErrorText(result, TextLanguage::User)
                                           : result.reason.told;
        shown.exitCode = result.interruption.status;
        break;
    case Outcome::Done:
        shown.exitCode = kExitDone;
        if (interrupted)
        {
            // Standard error says it; --json, as the record, has no error for a command that
            // went out whole: the exit status tells the interruption.
            // TRANSLATORS: %s is a signal's name, such as SIGINT.
            shown.told = TextIn(TextLanguage::User,
                                N_("interrupted by %s; the command was sent in full first"),
                                {interruptedBy});
            shown.exitCode = interrupted;
        }
        break;
    }
    return shown;
}

CliRunResult RunOperation(const CliOptions& options, CliContext& context)
{
    if (options.ports.size() > 1 || options.fixture)
        return RunOnPorts(options, context);
    const bool program = options.command == CliCommand::Program;
    Prepared prepared = Prepare(options);
    const auto finish = [&](const OperationResult& result)
    {
        if (options.json)
            context.out << OperationJson(result);
        return CliRunResult{result.exitCode, SentNote(result, program)};
    };
    const auto refuse = [&](const BothTexts& refusal)
    {
        SayRefusal(options, refusal, context);
        OperationResult result;
        result.port = prepared.port;
        result.error = refusal.english;
        result.told = refusal.told;
        result.exitCode = kExitUsage;
        return finish(result);
    };
    if (!prepared.refusal.Empty())
        return refuse(prepared.refusal);

    // From here on an interruption counts only where it cannot leave the command half sent.
    InterruptWatch interrupts;
    UnitResult unit;
    int waitStatus = 0;
    std::string listing;
    bool recorded = true;
    // One port alone has no others to wait for: each further attempt follows at once, by the
    // station's rule of when another attempt may help.
    for (std::uint32_t attempt = 1;; ++attempt)
    {
        PortWait wait(prepared.port, PolicyOf(options, false), interrupts, context);
        UnitRequest request = prepared.request;
        request.attempt = attempt;
        RunWith(request, wait, interrupts, context);
        rs232 link;
        unit = RunUnit(link, request);
        waitStatus = wait.Status();
        listing = wait.Listing();
        if (unit.refusal == Refusal::InvalidThreshold)
            return refuse(unit.reason);
        recorded = RecordKept(options, unit, context) && recorded;
        if (attempt > options.retries || interrupts.Pending() != 0 || !WorthAnotherAttempt(unit))
        {
            if (options.retries > 0)
                prepared.request.attempt = attempt;
            break;
        }
        SayTriedAgain({}, ResultOf(prepared, unit, waitStatus, 0, ""), attempt, context);
    }
    // Taken in any case: a signal left pending would end the process once it is let through.
    const int interrupted = interrupts.Pending();

    OperationResult result = ResultOf(prepared, unit, waitStatus, interrupted, interrupts.Name());
    if (options.retries > 0)
        result.attempt = prepared.request.attempt;
    // The user reads the reason in the program's language; --json and records are English.
    if (result.error && result.outcome != Outcome::Done)
        Say(context, ToldOf(result));
    if (!unit.tried && !listing.empty())
        context.err << listing << "\n";
    if (result.outcome == Outcome::Done)
    {
        if (!options.json)
            context.out << TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                                  {HexBytes(result.bytes), result.port})
                        << AttemptNote(prepared.request.attempt) << "\n";
        if (interrupted)
            Say(context, ToldOf(result));
    }
    if (!recorded && result.exitCode == kExitDone)
        result.exitCode = kExitRecordFailed;
    return finish(result);
}
