#include "cli/CliOperation.h"

#include <cstdint>

#include "cli/CliOutput.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "ports/PortFailure.h"
#include "records/RecordFile.h"

#ifndef TARVEX_VERSION
#define TARVEX_VERSION "unknown"
#endif

Prepared Prepare(const CliOptions& options)
{
    Prepared prepared;
    CliRequest& request = prepared.request;
    if (options.port)
        request.port = *options.port;
    if (options.range)
        request.range = *options.range;
    if (options.threshold)
        request.threshold = *options.threshold;
    if (options.fromSettings)
    {
        prepared.refusal = FillFromSettings(options, request);
        if (!prepared.refusal.Empty())
            return prepared;
    }
    prepared.recorded.program = "tarvex-cli";
    prepared.recorded.version = TARVEX_VERSION;
    prepared.recorded.station = options.stationName;
    if (options.command == CliCommand::Zero)
    {
        const ZeroCommand command = BuildZeroCommand();
        prepared.bytes.assign(command.begin(), command.end());
        prepared.recorded.operation = RecordOperation::Zero;
        return prepared;
    }
    const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold);
    if (!threshold)
    {
        prepared.refusal = InBoth(kInvalidThresholdText);
        return prepared;
    }
    const ProgramCommand command = BuildProgramCommand(*threshold, request.range == "12g");
    prepared.bytes.assign(command.begin(), command.end());
    prepared.recorded.operation = RecordOperation::Program;
    prepared.recorded.range = request.range;
    prepared.recorded.threshold = *threshold;
    return prepared;
}

void SayRefusal(const CliOptions& options, const Prepared& prepared, CliContext& context)
{
    Say(context, prepared.refusal.told);
    if (options.fromSettings && prepared.refusal.english != kInvalidThresholdText)
        context.err << UsageText();
}

RecordTarget TargetOf(const CliOptions& options)
{
    RecordTarget target;
    if (options.noRecord)
        target.keep = false;
    else if (options.recordFile)
    {
        target.asked = true;
        target.path = *options.recordFile;
    }
    else
        target.path = DefaultRecordPath();
    return target;
}

bool KeepRecord(const RecordTarget& target, const Prepared& prepared, const Attempt& attempt,
                const std::optional<std::string>& unit, CliContext& context)
{
    if (!target.keep || !attempt.tried)
        return true;
    RecordedRequest recorded = prepared.recorded;
    recorded.unit = unit;
    const Record record = RecordOfOperation(recorded, attempt.port, attempt.details, prepared.bytes,
                                            attempt.done, attempt.interruptedBy);
    const RecordWriteResult written = AppendRecord(target.path, record);
    if (written.ok)
        return true;
    Say(context,
        TextIn(TextLanguage::User, N_("the operation was not recorded: %s"), {written.reason}));
    return !target.asked;
}

OperationResult ResultOf(const Prepared& prepared, const Attempt& attempt, int interrupted,
                         const std::string& interruptedBy)
{
    OperationResult result;
    result.port = attempt.tried ? attempt.port : prepared.request.port;
    result.bytes = prepared.bytes;
    if (!attempt.tried)
    {
        result.error = attempt.reason.english;
        result.told = attempt.reason.told;
        result.exitCode = attempt.status;
        return result;
    }
    const DeviceOperationResult& done = attempt.done;
    result.sent = done.sent;
    switch (done.outcome)
    {
    case DeviceOutcome::OpenFailed:
        result.error = ExplainFailureInEnglish(done.failure) + attempt.reason.english;
        result.told = ExplainFailure(done.failure) + attempt.reason.told;
        result.exitCode = ExitStatusFor(done.failure.kind);
        break;
    case DeviceOutcome::Interrupted:
        result.error = attempt.reason.Empty() ? OperationErrorText(done, attempt.interruptedBy)
                                              : attempt.reason.english;
        result.told = attempt.reason.Empty()
                          ? OperationErrorText(done, attempt.interruptedBy, TextLanguage::User)
                          : attempt.reason.told;
        result.exitCode = done.interruption;
        break;
    case DeviceOutcome::WriteFailed:
        result.outcome = done.sent > 0 ? Outcome::Partial : Outcome::Failed;
        // The shared words say how many bytes went out and that the sensor may be partly
        // programmed. A failed write says more than an interruption that came meanwhile.
        result.error = ExplainFailureInEnglish(done.failure);
        result.told = ExplainFailure(done.failure);
        result.exitCode = kExitWriteFailed;
        break;
    case DeviceOutcome::Done:
        result.outcome = Outcome::Done;
        result.exitCode = kExitDone;
        if (interrupted)
        {
            // Standard error says it; --json, as the record, has no error for a command that
            // went out whole: the exit status tells the interruption.
            // TRANSLATORS: %s is a signal's name, such as SIGINT.
            result.told = TextIn(TextLanguage::User,
                                 N_("interrupted by %s; the command was sent in full first"),
                                 {interruptedBy});
            result.exitCode = interrupted;
        }
        break;
    }
    return result;
}

CliRunResult RunOperation(const CliOptions& options, CliContext& context)
{
    const bool program = options.command == CliCommand::Program;
    const Prepared prepared = Prepare(options);
    const auto finish = [&](const OperationResult& result)
    {
        if (options.json)
            context.out << OperationJson(result);
        return CliRunResult{result.exitCode, SentNote(result, program)};
    };
    if (!prepared.refusal.Empty())
    {
        SayRefusal(options, prepared, context);
        OperationResult result;
        result.port = prepared.request.port;
        result.bytes = prepared.bytes;
        result.error = prepared.refusal.english;
        result.told = prepared.refusal.told;
        result.exitCode = kExitUsage;
        return finish(result);
    }

    // From here on an interruption counts only where it cannot leave the command half sent.
    InterruptWatch interrupts;
    const Attempt attempt = ChooseAndRun(prepared.request.port, prepared.bytes,
                                         PolicyOf(options, false), interrupts, context);
    // Taken in any case: a signal left pending would end the process once it is let through.
    const int interrupted = interrupts.Pending();
    // On disk before the outcome is told.
    const bool recorded = KeepRecord(TargetOf(options), prepared, attempt, std::nullopt, context);

    OperationResult result = ResultOf(prepared, attempt, interrupted, interrupts.Name());
    // The user reads the reason in the program's language; --json and records are English.
    if (result.error && result.outcome != Outcome::Done)
        Say(context, ToldOf(result));
    if (!attempt.tried && !attempt.listing.empty())
        context.err << attempt.listing << "\n";
    if (result.outcome == Outcome::Done)
    {
        if (!options.json)
            context.out << TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                                  {HexBytes(result.bytes), result.port})
                        << "\n";
        if (interrupted)
            Say(context, ToldOf(result));
    }
    if (!recorded && result.exitCode == kExitDone)
        result.exitCode = kExitRecordFailed;
    return finish(result);
}
