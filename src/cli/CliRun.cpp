#include "cli/CliRun.h"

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

// Reads the window's stored choices into what the command line left open; empty, after saying
// why, when a needed one is missing.
bool FillFromSettings(const CliOptions& options, Request& request, CliContext& context)
{
    const wxInitializer toolkit; // the store's paths come from the toolkit's base
    SetUpSettingsStore();
    const StoredChoices stored = ReadStoredChoicesOnly();
    const bool program = options.command == CliCommand::Program;

    if (!options.port)
    {
        if (!stored.port || stored.port->empty())
        {
            Say(context, std::string("--from-settings: no \"") + kPortKey +
                             "\" stored; give --port or choose a port in the window and leave it "
                             "through Exit");
            return false;
        }
        request.port = *stored.port;
    }
    if (program && !options.threshold)
    {
        if (!stored.threshold || stored.threshold->empty())
        {
            Say(context, std::string("--from-settings: no \"") + kThresholdKey +
                             "\" stored; give --threshold");
            return false;
        }
        request.threshold = *stored.threshold;
    }
    // What the window sends: 12g for 1, 4g for anything else.
    if (program && !options.range)
        request.range = stored.sensitivity == kSensitivity12g ? "12g" : "4g";
    return true;
}

int RunList(const CliOptions& options, CliContext& context)
{
    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    const PortDetailsList details = DescribePorts(ports, context.tableRoot);
    context.out << (options.json ? PortListJson(ports, details) : PortListText(ports, details));
    return kExitDone;
}

int Finish(const OperationResult& result, bool json, CliContext& context)
{
    if (json)
        context.out << OperationJson(result);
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
    if (options.fromSettings && !FillFromSettings(options, request, context))
    {
        context.err << UsageText();
        return kExitUsage;
    }

    OperationResult result;
    result.port = request.port;
    if (options.command == CliCommand::Program)
    {
        const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold);
        if (!threshold)
        {
            Say(context, kInvalidThresholdText);
            result.error = kInvalidThresholdText;
            result.exitCode = kExitUsage;
            return Finish(result, options.json, context);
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
        return Finish(result, options.json, context);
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
        // The user reads the reason in the program's language; --json is read by scripts.
        Say(context, ExplainFailure(done.failure));
        result.error = ExplainFailureInEnglish(done.failure);
        result.exitCode = ExitStatusFor(done.failure.kind);
        return Finish(result, options.json, context);
    }
    case DeviceOutcome::Interrupted:
    {
        const std::string reason = std::string("interrupted by ") + interrupts.Name() +
                                   " before the first byte; nothing was sent";
        Say(context, reason);
        result.error = reason;
        result.exitCode = done.interruption;
        return Finish(result, options.json, context);
    }
    case DeviceOutcome::WriteFailed:
    {
        result.outcome = done.sent > 0 ? Outcome::Partial : Outcome::Failed;
        // The shared words say how many bytes went out and that the sensor may be partly
        // programmed.
        // The user reads the reason in the program's language; --json is read by scripts.
        Say(context, ExplainFailure(done.failure));
        result.error = ExplainFailureInEnglish(done.failure);
        // A failed write says more than an interruption that came meanwhile.
        result.exitCode = kExitWriteFailed;
        return Finish(result, options.json, context);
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
    return Finish(result, options.json, context);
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
