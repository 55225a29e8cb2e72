#include "cli/CliRun.h"

#include <cstring>

#include "cli/CliOptions.h"
#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/CliRecords.h"
#include "common/Diagnostic.h"
#include "common/Texts.h"
#include "serial/LinkReporter.h"

#ifndef TARVEX_VERSION
#define TARVEX_VERSION "unknown"
#endif

void Say(CliContext& context, const std::string& text)
{
    context.err << DiagnosticProgramName() << ": " << text << "\n";
}

namespace
{
int RunList(const CliOptions& options, CliContext& context)
{
    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    DescribePorts(ports, context.tableRoot);
    context.out << (options.json ? PortListJson(ports) : PortListText(ports));
    return kExitDone;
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
        // TRANSLATORS: %1$s is the system's reason, %2$s what reached the sensor.
        Say(context, FormatText(Translated(TextLanguage::User,
                                           N_("cannot write the result to standard output "
                                              "(%1$s); %2$s")),
                                {error != 0 ? std::strerror(error)
                                            : Translated(TextLanguage::User, N_("write error")),
                                 context.sentNote}));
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
    case CliCommand::Station:
        break;
    }

    // The link's message in the middle of a write goes where this program's messages go.
    SetLinkReporter([&context](const std::string& message, const std::string&) {
        Say(context, message);
    });
    const int status = options.command == CliCommand::Station ? RunStation(options, context)
                                                               : RunOperation(options, context);
    SetLinkReporter(nullptr);
    return status;
}
