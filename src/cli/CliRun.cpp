#include "cli/CliRun.h"

#include <cstring>
#include <optional>

#include <wx/init.h>

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliRecords.h"
#include "cli/Interrupts.h"
#include "cli/PortChoice.h"
#include "common/Diagnostic.h"
#include "device/Commands.h"
#include "device/DeviceOperation.h"
#include "serial/LinkReporter.h"
#include "ports/PortFailure.h"
#include "serial/rs232.h"
#include "settings/SettingsStore.h"
#include "settings/StoredChoices.h"

#ifndef TARVEX_VERSION
#define TARVEX_VERSION "unknown"
#endif

namespace
{
// One line on standard error, named as the diagnostic lines are.
void Say(CliContext& context, const std::string& text)
{
    context.err << DiagnosticProgramName() << ": " << text << "\n";
}

// What the operation works with, after the command line and the stored settings have met.
struct Request
{
    std::string port;
    std::string range = "4g";
    std::string threshold;
};

// Reads the window's stored choices into what the command line left open; why not, when a
// needed one is missing, else empty.
std::string FillFromSettings(const CliOptions& options, Request& request)
{
    const wxInitializer toolkit; // the store's paths come from the toolkit's base
    SetUpSettingsStore();
    const StoredChoices stored = ReadStoredChoicesOnly();
    const bool program = options.command == CliCommand::Program;

    if (!options.port)
    {
        if (!stored.port || stored.port->empty())
            return std::string("--from-settings: no \"") + kPortKey +
                   "\" stored; give --port or choose a port in the window and leave it through "
                   "Exit";
        request.port = *stored.port;
    }
    if (program && !options.threshold)
    {
        if (!stored.threshold || stored.threshold->empty())
            return std::string("--from-settings: no \"") + kThresholdKey +
                   "\" stored; give --threshold";
        request.threshold = *stored.threshold;
    }
    // What the window sends: 12g for 1, 4g for anything else.
    if (program && !options.range)
        request.range = stored.sensitivity == kSensitivity12g ? "12g" : "4g";
    return {};
}

int RunList(const CliOptions& options, CliContext& context)
{
    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    const PortDetailsList details = DescribePorts(ports, context.tableRoot);
    context.out << (options.json ? PortListJson(ports, details) : PortListText(ports, details));
    return kExitDone;
}

// What reached the sensor, in words for someone deciding whether to send the command again.
std::string SentNote(const OperationResult& result, bool program)
{
    const std::size_t total = result.bytes.size();
    const std::string where = " went to " + result.port;
    if (result.sent == 0 || total == 0)
        return program ? "the sensor was not programmed" : "the zero command was not sent";
    if (result.sent >= total)
        return (program ? "the sensor WAS programmed: " : "the zero command WAS sent: ") +
               HexBytes(result.bytes) + where;
    const std::string part = std::to_string(result.sent) + " of the " + std::to_string(total) +
                             " bytes of " + HexBytes(result.bytes) + where;
    return (program ? "the sensor may be partly programmed: "
                    : "the zero command was partly sent: ") +
           part;
}

int Finish(const OperationResult& result, const CliOptions& options, CliContext& context)
{
    if (options.json)
        context.out << OperationJson(result);
    context.sentNote = SentNote(result, options.command == CliCommand::Program);
    return result.exitCode;
}

int RunOperation(const CliOptions& options, CliContext& context)
{
    Request request;
    if (options.port)
        request.port = *options.port;
    if (options.range)
        request.range = *options.range;
    if (options.threshold)
        request.threshold = *options.threshold;
    OperationResult result;
    if (options.fromSettings)
    {
        const std::string missing = FillFromSettings(options, request);
        if (!missing.empty())
        {
            Say(context, missing);
            context.err << UsageText();
            result.port = request.port;
            result.error = missing;
            result.exitCode = kExitUsage;
            return Finish(result, options, context);
        }
    }
    result.port = request.port;
    if (options.command == CliCommand::Program)
    {
        const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold);
        if (!threshold)
        {
            Say(context, kInvalidThresholdText);
            result.error = kInvalidThresholdText;
            result.exitCode = kExitUsage;
            return Finish(result, options, context);
        }
        const ProgramCommand command = BuildProgramCommand(*threshold, request.range == "12g");
        result.bytes.assign(command.begin(), command.end());
    }
    else
    {
        const ZeroCommand command = BuildZeroCommand();
        result.bytes.assign(command.begin(), command.end());
    }

    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    const PortDetailsList details = DescribePorts(ports, context.tableRoot);
    const PortChoice choice = ChoosePort(request.port, ports, details);
    if (!choice.found)
    {
        std::string list = ports.empty() ? "No serial port is listed." : "The listed ports:";
        for (std::size_t i = 0; i < ports.size(); ++i)
            list += "\n  " + PortItemText(ports[i], i < details.size() ? details[i] : PortDetails{});
        Say(context, choice.reason);
        context.err << list << "\n";
        result.error = choice.reason;
        result.exitCode = choice.ambiguous ? kExitUsage : kExitNoPort;
        return Finish(result, options, context);
    }
    const std::string& name = ports[choice.index].first;
    result.port = name;

    // From here on an interruption counts only where it cannot leave the command half sent.
    InterruptWatch interrupts;
    rs232 link;
    const DeviceOperationResult done = RunDeviceOperation(
        link, name, result.bytes, [&interrupts](unsigned long ms) { return interrupts.Wait(ms); });
    // Taken in any case: a signal left pending would end the process once it is let through.
    const int interrupted = interrupts.Pending();
    result.sent = done.sent;

    switch (done.outcome)
    {
    case DeviceOutcome::OpenFailed:
    {
        const std::string reason = ExplainFailure(done.failure);
        Say(context, reason);
        result.error = reason;
        result.exitCode = ExitStatusFor(done.failure.kind);
        return Finish(result, options, context);
    }
    case DeviceOutcome::Interrupted:
    {
        const std::string reason = std::string("interrupted by ") + interrupts.Name() +
                                   " before the first byte; nothing was sent";
        Say(context, reason);
        result.error = reason;
        result.exitCode = done.interruption;
        return Finish(result, options, context);
    }
    case DeviceOutcome::WriteFailed:
    {
        result.outcome = done.sent > 0 ? Outcome::Partial : Outcome::Failed;
        // The shared words say how many bytes went out and that the sensor may be partly
        // programmed.
        const std::string reason = ExplainFailure(done.failure);
        Say(context, reason);
        result.error = reason;
        // A failed write says more than an interruption that came meanwhile.
        result.exitCode = kExitWriteFailed;
        return Finish(result, options, context);
    }
    case DeviceOutcome::Done:
        break;
    }

    result.outcome = Outcome::Done;
    result.exitCode = kExitDone;
    if (!options.json)
        context.out << "sent " << HexBytes(result.bytes) << " to " << name << "\n";
    if (interrupted)
    {
        const std::string reason = std::string("interrupted by ") + interrupts.Name() +
                                   "; the command was sent in full first";
        Say(context, reason);
        result.error = reason;
        result.exitCode = interrupted;
    }
    return Finish(result, options, context);
}
} // namespace

int ExitStatusFor(PortFailureKind kind)
{
    switch (kind)
    {
    case PortFailureKind::None: return kExitDone;
    case PortFailureKind::WriteFailed: return kExitWriteFailed;
    case PortFailureKind::Gone: return kExitNoPort;
    case PortFailureKind::PermissionDenied: return kExitPermissionDenied;
    case PortFailureKind::Busy: return kExitBusy;
    case PortFailureKind::OtherOpen: return kExitOpenFailed;
    }
    return kExitOpenFailed;
}

int StatusAfterOutput(int status, bool written, int error, CliContext& context)
{
    if (written)
        return status;
    if (!context.sentNote.empty())
        Say(context, std::string("cannot write the result to standard output (") +
                         (error != 0 ? std::strerror(error) : "write error") + "); " +
                         context.sentNote);
    // Whatever else went wrong says more.
    return status == kExitDone ? kExitOutputFailed : status;
}

int RunCli(const std::vector<std::string>& args, CliContext& context)
{
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.ok)
    {
        Say(context, parsed.error);
        context.err << UsageText();
        return kExitUsage;
    }
    const CliOptions& options = parsed.options;
    switch (options.command)
    {
    case CliCommand::Help:
        context.out << HelpText();
        return kExitDone;
    case CliCommand::Version:
        context.out << "tarvex-cli " << TARVEX_VERSION << "\n";
        return kExitDone;
    case CliCommand::List:
        return RunList(options, context);
    case CliCommand::Records: return RunRecords(options, context);
    case CliCommand::Program:
    case CliCommand::Zero:
        break;
    }

    // The link's message in the middle of a write goes where this program's messages go.
    SetLinkReporter([&context](const std::string& message, const std::string&) {
        Say(context, message);
    });
    const int status = RunOperation(options, context);
    SetLinkReporter(nullptr);
    return status;
}
