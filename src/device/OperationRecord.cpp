/*
 * Turns the result of one unit's run into the record kept of it. RecordOfUnit copies what was
 * asked, the port's details and how the run ended, and calls the other two functions for the error
 * text and the failure kind. Both of those look at the outcome first and go to the port failure
 * for runs that failed or stopped partway. Nothing here touches the port; it all works from the
 * finished request and result.
 */
#include "device/OperationRecord.h"

#include "device/Commands.h"

namespace
{
// Empty text becomes an absent value, so the record tells an unknown detail from a known one.
std::optional<std::string> Known(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}
} // namespace

std::string UnitErrorText(const UnitResult& result, TextLanguage language, FailureContext context)
{
    switch (result.outcome)
    {
    case Outcome::Done: return {};
    case Outcome::Interrupted:
        if (result.interruption.by.empty())
            return Translated(language, N_("interrupted before the first byte; nothing was sent"));
        // TRANSLATORS: %s is a signal's name, such as SIGINT.
        return TextIn(language, N_("interrupted by %s before the first byte; nothing was sent"),
                      {result.interruption.by});
    case Outcome::Partial:
    case Outcome::Failed: break;
    }
    // Records are read by scripts: their words stay English whatever the program's language.
    return language == TextLanguage::English ? ExplainFailureInEnglish(result.failure, context)
                                             : ExplainFailure(result.failure, context);
}

// The outcome is judged before tried, because an interruption can come while the front end still
// waits for a port; that run is Interrupted, not NotFound.
std::optional<RecordFailure> FailureOfUnit(const UnitResult& result)
{
    switch (result.outcome)
    {
    case Outcome::Done: return std::nullopt;
    case Outcome::Interrupted: return RecordFailure::Interrupted;
    case Outcome::Partial:
    case Outcome::Failed: break;
    }
    if (!result.tried)
        return result.refusal == Refusal::NoPort ? RecordFailure::NotFound
                                                 : RecordFailure::SetupFailed;
    switch (result.failure.kind)
    {
    case PortFailureKind::PermissionDenied: return RecordFailure::Denied;
    case PortFailureKind::Busy: return RecordFailure::Busy;
    case PortFailureKind::Gone: return RecordFailure::NotFound;
    case PortFailureKind::WriteFailed:
        // A write that failed because the device went away counts as Unplugged; Gone above is
        // NotFound.
        return result.failure.deviceGone ? RecordFailure::Unplugged : RecordFailure::WriteFailed;
    case PortFailureKind::None:
    case PortFailureKind::OtherOpen: break;
    }
    return RecordFailure::SetupFailed;
}

Record RecordOfUnit(const UnitRequest& request, const UnitResult& result)
{
    const PortDetails& details = result.port.details;
    const bool program = request.operation == RecordOperation::Program;
    Record record;
    record.time = result.started;
    record.program = request.program;
    record.version = request.version;
    record.host = RecordHostName();
    record.user = RecordUserName();
    record.operation = request.operation;
    record.port = result.port.name;
    record.description = Known(details.description);
    record.vid = Known(details.vid);
    record.pid = Known(details.pid);
    record.serial = Known(details.serial);
    // Zero or less leaves the port number out of the record.
    if (details.adapterPort > 0)
        record.portNumber = static_cast<std::int64_t>(details.adapterPort);
    // A Zero run has no range or threshold, yet request.range defaults to "4g"; without this test
    // the record would claim one.
    if (program)
    {
        record.range = request.range;
        if (const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold))
            record.threshold = *threshold;
    }
    // The whole command as meant; after a partial write, sent is smaller than its size.
    record.bytes = result.bytes;
    record.sent = result.sent;
    record.outcome = result.outcome;
    if (result.outcome != Outcome::Done)
        record.error = UnitErrorText(result, TextLanguage::English, request.failureContext);
    // The cast drops the fraction: 1999.9 ms is recorded as 1999.
    record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(result.duration);
    record.unit = request.unit;
    record.station = request.station;
    record.socket = request.socket;
    record.batch = request.batch;
    record.attempt = request.attempt;
    record.failure = FailureOfUnit(result);
    record.operatorName = request.operatorName;
    record.id = NewRecordId();
    return record;
}
