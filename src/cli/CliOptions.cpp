#include "cli/CliOptions.h"

#include <cstddef>

#include "records/RecordQuery.h"

namespace
{
const char* const kUsage =
    "Usage: tarvex-cli list [--json]\n"
    "       tarvex-cli program (--port PORT --range 4g|12g --threshold N | --from-settings)\n"
    "                          [--json]\n"
    "       tarvex-cli zero (--port PORT | --from-settings) [--json]\n"
    "       tarvex-cli records [FILE...] [--since DATE] [--until DATE] [--csv | --summary]\n"
    "       tarvex-cli --help | --version\n";

const char* const kHelpBody =
    "\n"
    "Programs a Tarvex 5871 accelerometer on a serial port, as the window program does.\n"
    "\n"
    "Commands:\n"
    "  list          the serial ports, one a line, as the window's port selector lists them\n"
    "  program       send the program command: the range and the trigger threshold\n"
    "  zero          send the zero command\n"
    "  records       print the record of every operation as JSON lines (or --csv, --summary)\n"
    "                from FILE (several are merged by time) or the programs' own record file:\n"
    "                $XDG_STATE_HOME/tarvex-programmer/records.jsonl (by default under\n"
    "                ~/.local/state); on Windows %LOCALAPPDATA%\\tarvex-programmer\\records.jsonl\n"
    "\n"
    "Options:\n"
    "  --port PORT       a listed port name (case ignored), a /dev/serial/by-id/ link to one,\n"
    "                    usb:SERIAL (the adapter's USB serial number) or usb:SERIAL/N (its\n"
    "                    port N)\n"
    "  --range R         4g or 12g\n"
    "  --threshold N     the trigger threshold, 0 to 65535\n"
    "  --from-settings   take the port, range and threshold that the window stored; an option\n"
    "                    given here wins. Settings are only read, never written\n"
    "  --json            print the result as JSON\n"
    "  --csv             records: CSV with a header row; a field that a spreadsheet would\n"
    "                    run as a formula starts with '\n"
    "  --summary         records: one line per UTC day, \"DATE done N partial N failed N\"\n"
    "  --since DATE      records: from the UTC day DATE (YYYY-MM-DD) on\n"
    "  --until DATE      records: before the UTC day DATE\n"
    "  --help            print this help\n"
    "  --version         print the version\n"
    "\n"
    "Exit status:\n"
    "  0    done: the port accepted every byte\n"
    "  1    the port was opened and a write failed; the sensor may be partly programmed.\n"
    "       records: a file could not be read, or a line was no record (named on standard\n"
    "       error and skipped; the rest is printed)\n"
    "  2    usage error or invalid input (such as an invalid threshold)\n"
    "  3    no such port, or the port was gone when it was opened\n"
    "  4    permission denied on the port\n"
    "  5    the port is held by another program\n"
    "  6    any other failure to open or set up the port\n"
    "  129  the console window was closed (Windows)\n"
    "  130  interrupted by Ctrl-C (SIGINT); 143 by SIGTERM\n";

// "--name value" or "--name=value"; false when the value is missing.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::optional<std::string>& value, std::string& error)
{
    const std::string& arg = args[i];
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
    {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size())
    {
        error = "option " + name + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

bool Matches(const std::string& arg, const std::string& name)
{
    return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}
} // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    std::optional<CliCommand> command;

    // --help and --version win wherever they stand, whatever else is wrong.
    for (const std::string& arg : args)
    {
        if (arg == "--help" || arg == "-h" || arg == "--version")
        {
            options.command = arg == "--version" ? CliCommand::Version : CliCommand::Help;
            parsed.ok = true;
            return parsed;
        }
    }

    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--json")
            options.json = true;
        else if (arg == "--from-settings")
            options.fromSettings = true;
        else if (Matches(arg, "--port"))
        {
            if (!TakeValue(args, i, "--port", options.port, parsed.error))
                return parsed;
        }
        else if (Matches(arg, "--range"))
        {
            if (!TakeValue(args, i, "--range", options.range, parsed.error))
                return parsed;
        }
        else if (Matches(arg, "--threshold"))
        {
            // Taken as it stands, even "-1": the threshold rules judge it, not the parser.
            if (!TakeValue(args, i, "--threshold", options.threshold, parsed.error))
                return parsed;
        }
        else if (arg == "--csv")
            options.csv = true;
        else if (arg == "--summary")
            options.summary = true;
        else if (Matches(arg, "--since"))
        {
            if (!TakeValue(args, i, "--since", options.since, parsed.error))
                return parsed;
        }
        else if (Matches(arg, "--until"))
        {
            if (!TakeValue(args, i, "--until", options.until, parsed.error))
                return parsed;
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        else if (command == CliCommand::Records)
            options.recordFiles.push_back(arg);
        else if (command)
        {
            parsed.error = "unexpected argument " + arg;
            return parsed;
        }
        else if (arg == "list")
            command = CliCommand::List;
        else if (arg == "program")
            command = CliCommand::Program;
        else if (arg == "zero")
            command = CliCommand::Zero;
        else if (arg == "records")
            command = CliCommand::Records;
        else
        {
            parsed.error = "unknown command " + arg;
            return parsed;
        }
    }

    if (!command)
    {
        parsed.error = "no command given";
        return parsed;
    }
    options.command = *command;

    const bool recordOptions = options.since || options.until || options.csv || options.summary;
    if (options.command == CliCommand::Records)
    {
        if (options.port || options.range || options.threshold || options.fromSettings ||
            options.json)
            parsed.error = "records takes no option but --since, --until, --csv and --summary";
        else if (options.csv && options.summary)
            parsed.error = "--csv and --summary exclude each other";
        else if (options.since && !IsRecordDate(*options.since))
            parsed.error = "--since must be a date YYYY-MM-DD, not " + *options.since;
        else if (options.until && !IsRecordDate(*options.until))
            parsed.error = "--until must be a date YYYY-MM-DD, not " + *options.until;
        parsed.ok = parsed.error.empty();
        return parsed;
    }
    if (recordOptions)
    {
        parsed.error = "--since, --until, --csv and --summary belong to records";
        return parsed;
    }

    const bool isList = options.command == CliCommand::List;
    const bool isZero = options.command == CliCommand::Zero;
    if (isList && (options.port || options.range || options.threshold || options.fromSettings))
    {
        parsed.error = "list takes no option but --json";
        return parsed;
    }
    if (isZero && (options.range || options.threshold))
    {
        parsed.error = "zero takes no --range or --threshold";
        return parsed;
    }
    if (options.range && *options.range != "4g" && *options.range != "12g")
    {
        parsed.error = "--range must be 4g or 12g, not " + *options.range;
        return parsed;
    }
    if (!isList && !options.fromSettings)
    {
        const char* missing = !options.port ? "--port"
                              : options.command != CliCommand::Program ? nullptr
                              : !options.range ? "--range"
                              : !options.threshold ? "--threshold"
                                                   : nullptr;
        if (missing)
        {
            parsed.error = std::string("missing ") + missing + " (or --from-settings)";
            return parsed;
        }
    }
    parsed.ok = true;
    return parsed;
}

std::string UsageText()
{
    return kUsage;
}

std::string HelpText()
{
    return std::string(kUsage) + kHelpBody;
}
