#include "device/OperationRecord.h"

#include "records/RecordFile.h"

namespace
{
std::optional<std::string> Known(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}
} // namespace

std::string OperationErrorText(const DeviceOperationResult& result,
                               const std::string& interruptedBy, TextLanguage language,
                               FailureContext context)
{
    switch (result.outcome)
    {
    case DeviceOutcome::Done: return {};
    case DeviceOutcome::Interrupted:
        if (interruptedBy.empty())
            return Translated(language, N_("interrupted before the first byte; nothing was sent"));
        // TRANSLATORS: %s is a signal's name, such as SIGINT.
        return FormatText(Translated(language, N_("interrupted by %s before the first byte; "
                                                  "nothing was sent")),
                          {interruptedBy});
    case DeviceOutcome::OpenFailed:
    case DeviceOutcome::WriteFailed: break;
    }
    // Records are read by scripts: their words stay English whatever the program's language.
    return language == TextLanguage::English ? ExplainFailureInEnglish(result.failure, context)
                                             : ExplainFailure(result.failure, context);
}

Record RecordOfOperation(const RecordedRequest& request, const std::string& portName,
                         const PortDetails& details, const std::vector<unsigned char>& command,
                         const DeviceOperationResult& result, const std::string& interruptedBy,
                         FailureContext context)
{
    Record record;
    record.time = result.started;
    record.program = request.program;
    record.version = request.version;
    record.host = RecordHostName();
    record.user = RecordUserName();
    record.operation = request.operation;
    record.port = portName;
    record.description = Known(details.description);
    record.vid = Known(details.vid);
    record.pid = Known(details.pid);
    record.serial = Known(details.serial);
    if (details.adapterPort > 0)
        record.portNumber = static_cast<std::int64_t>(details.adapterPort);
    record.range = request.range;
    record.threshold = request.threshold;
    record.bytes = command;
    record.sent = result.sent;
    switch (result.outcome)
    {
    case DeviceOutcome::Done: record.outcome = RecordOutcome::Done; break;
    case DeviceOutcome::WriteFailed:
        record.outcome = result.sent > 0 ? RecordOutcome::Partial : RecordOutcome::Failed;
        break;
    case DeviceOutcome::OpenFailed:
    case DeviceOutcome::Interrupted: record.outcome = RecordOutcome::Failed; break;
    }
    if (result.outcome != DeviceOutcome::Done)
        record.error = OperationErrorText(result, interruptedBy, TextLanguage::English, context);
    record.duration = std::chrono::duration_cast<std::chrono::milliseconds>(result.duration);
    record.unit = request.unit;
    record.station = request.station;
    return record;
}
