/*
 * Parses the arguments, runs the one command they name and gives back its exit status, with a note
 * of what reached the sensor where there is one. The caller flushes standard output afterwards and
 * passes the run to StatusAfterOutput, which may replace the status. Results go to the context's
 * out stream and complaints to err.
 */
#include "cli/CliRun.h"

#include <cstring>

#include "cli/CliOptions.h"
#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/CliPush.h"
#include "cli/CliRecords.h"
#include "cli/FixtureCommand.h"
#include "cli/Station.h"
#include "common/Diagnostic.h"
#include "common/Texts.h"
#include "common/Version.h"

void Say(CliContext& context, const std::string& text)
{
    context.err << DiagnosticProgramName() << ": " << text << "\n";
}

namespace
{
// The ports are listed first because DescribePorts works on the entries already in the list. An
// empty list still exits with 0.
int RunList(const CliOptions& options, CliContext& context)
{
    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    DescribePorts(ports, context.tableRoot);
    context.out << (options.json ? PortListJson(ports) : PortListText(ports));
    return kExitDone;
}

} // namespace

// The switch has no default, so a compiler can warn when a new kind is not handled. A value
// outside the enumeration reaches the last return and counts as a failed open.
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

// Lost output changes only a status of 0, which becomes 7; a run that ended with 3 stays 3.
int StatusAfterOutput(const CliRunResult& run, bool written, int error, CliContext& context)
{
    if (written)
        return run.status;
    // Without a note nothing is said here and only the status tells of the loss. An error of 0
    // means the system gave no reason, so a general text replaces strerror, which would describe
    // success.
    if (!run.sentNote.empty())
        // TRANSLATORS: %1$s is the system's reason, %2$s what reached the sensor.
        Say(context, TextIn(TextLanguage::User,
                            N_("cannot write the result to standard output "
                               "(%1$s); %2$s"),
                            {error != 0 ? std::strerror(error)
                                        : Translated(TextLanguage::User, N_("write error")),
                             run.sentNote}));
    // Whatever else went wrong says more.
    return run.status == kExitDone ? kExitOutputFailed : run.status;
}

CliRunResult RunCli(const std::vector<std::string>& args, CliContext& context)
{
    const ParsedArguments parsed = ParseArguments(args);
    if (!parsed.ok)
    {
        Say(context, parsed.error);
        context.err << UsageText();
        return CliRunResult{kExitUsage};
    }
    const CliOptions& options = parsed.options;
    switch (options.command)
    {
    case CliCommand::Help: context.out << HelpText(); return CliRunResult{kExitDone};
    case CliCommand::Version:
        context.out << "tarvex-cli " << TARVEX_VERSION << "\n";
        return CliRunResult{kExitDone};
    case CliCommand::List: return CliRunResult{RunList(options, context)};
    case CliCommand::Records: return CliRunResult{RunRecords(options, context)};
    case CliCommand::Push: return CliRunResult{RunPush(options, context)};
    case CliCommand::Fixture: return RunFixture(options, context);
    case CliCommand::Program:
    case CliCommand::Zero:
    case CliCommand::Station: break;
    }

    // Only Program, Zero and Station leave the switch by break. RunOperation's result is passed on
    // whole, so its note survives for StatusAfterOutput; the station's status is wrapped with an
    // empty note.
    return options.command == CliCommand::Station ? CliRunResult{RunStation(options, context)}
                                                  : RunOperation(options, context);
}
