#include "cli/CliOptions.h"

#include <cstddef>

#include "common/Texts.h"
#include "records/RecordQuery.h"

namespace
{
const char* const kUsage = N_(
    // TRANSLATORS: keep the command and option names and the placeholders in capitals as they
    // are; only "Usage:" and the words in parentheses are prose.
    "Usage: tarvex-cli list [--json]\n"
    "       tarvex-cli program (--port PORT --range 4g|12g --threshold N | --from-settings)\n"
    "                          [--json]\n"
    "       tarvex-cli zero (--port PORT | --from-settings) [--json]\n"
    "       tarvex-cli station (--port PORT --range 4g|12g --threshold N | --from-settings)\n"
    "                          [--station NAME]\n"
    "       (program, zero and station also take [--wait [SECONDS]]\n"
    "        [--record FILE | --no-record])\n"
    "       tarvex-cli records [FILE...] [--since DATE] [--until DATE] [--csv | --summary]\n"
    "       tarvex-cli --help | --version\n");

// --help after the usage, a section at a time so that a change to one leaves the others
// translated.
const char* const kHelpSections[] = {
    N_("\n"
       "Programs a Tarvex 5871 accelerometer on a serial port, as the window program does.\n"),
    // TRANSLATORS: lines of at most 79 characters; the names in the first column, the options,
    // --json, the paths and the variables stay as they are.
    N_("\n"
       "Commands:\n"
       "  list          the serial ports, one a line, as the window's port selector lists them\n"
       "  program       send the program command: the range and the trigger threshold\n"
       "  zero          send the zero command\n"
       "  station       program one sensor after another on one port: each line of standard\n"
       "                input is a unit's identifier (scanned or typed; an empty line is a unit\n"
       "                without one), each unit gets a line on standard output, and the end of\n"
       "                input (Ctrl-D) a summary as the last line\n"
       "  records       print the record of every operation as JSON lines (or --csv, --summary)\n"
       "                from FILE (several are merged by time) or the programs' own record file:\n"
       "                $XDG_STATE_HOME/tarvex-programmer/records.jsonl (by default under\n"
       "                ~/.local/state); on Windows "
       "%LOCALAPPDATA%\\tarvex-programmer\\records.jsonl\n"),
    // TRANSLATORS: lines of at most 79 characters; the options and their placeholders in
    // capitals stay as they are.
    N_("\n"
       "Options:\n"
       "  --port PORT       a listed port name (case ignored), a /dev/serial/by-id/ link to one,\n"
       "                    usb:SERIAL (the adapter's USB serial number) or usb:SERIAL/N (its\n"
       "                    port N)\n"
       "  --range R         4g or 12g\n"
       "  --threshold N     the trigger threshold, 0 to 65535\n"
       "  --from-settings   take the port, range and threshold that the window stored; an option\n"
       "                    given here wins. Settings are only read, never written\n"
       "  --json            print the result as JSON\n"
       "  --wait [SECONDS]  wait until the port is listed and no other program holds it, at most\n"
       "                    SECONDS (no limit without a number); a refusal lasting 5 s ends it\n"
       "  --record FILE     append the record of the operation to FILE instead of the programs'\n"
       "                    own record file; failing to write it is exit 8\n"
       "  --no-record       keep no record\n"
       "  --station NAME    station: the name each record carries\n"
       "  --csv             records: CSV with a header row; a field that a spreadsheet would\n"
       "                    run as a formula starts with '\n"
       "  --summary         records: one line per UTC day, \"DATE done N partial N failed N\"\n"
       "  --since DATE      records: from the UTC day DATE (YYYY-MM-DD) on\n"
       "  --until DATE      records: before the UTC day DATE\n"
       "  --help            print this help\n"
       "  --version         print the version\n"),
    // TRANSLATORS: lines of at most 79 characters; the numbers, signal names and command names
    // stay as they are.
    N_("\n"
       "Exit status:\n"
       "  0    done: the port accepted every byte\n"
       "  1    the port was opened and a write failed; the sensor may be partly programmed.\n"
       "       station: a unit was not done\n"
       "       records: a file could not be read, or a line was no record (named on standard\n"
       "       error and skipped; the rest is printed)\n"
       "  2    usage error or invalid input (such as an invalid threshold), or a usb:SERIAL\n"
       "       that fits several ports\n"
       "  3    no such port, or the port was gone when it was opened\n"
       "  4    permission denied on the port\n"
       "  5    the port is held by another program\n"
       "  6    any other failure to open or set up the port\n"
       "  7    the result could not be written to standard output; for program and zero,\n"
       "       standard error says whether the sensor was reached\n"
       "  8    a record that was asked for could not be written\n"
       "  129  ended by a hang-up (SIGHUP), or the console window was closed (Windows); 130 by\n"
       "       Ctrl-C (SIGINT); 131 by SIGQUIT; 143 by SIGTERM.\n"
       "       Before the first byte nothing is sent; after it, the command is sent in full first\n"
       "  When several apply, a failure of the operation wins, then an interruption, then 8,\n"
       "  then 7.\n"),
};

// What is wrong with the arguments, in the user's language: only a person reads it.
std::string Wrong(const char* english, std::initializer_list<std::string> arguments = {})
{
    return FormatText(Translated(TextLanguage::User, english), arguments);
}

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
        error = Wrong(N_("option %s needs a value"), {name});
        return false;
    }
    value = args[++i];
    return true;
}

// A number of seconds as --wait takes it: digits, with a decimal point if need be.
bool IsSeconds(const std::string& text)
{
    std::size_t digits = 0;
    std::size_t points = 0;
    for (const char c : text)
    {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1 && digits <= 9;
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
        else if (Matches(arg, "--wait"))
        {
            options.wait = true;
            std::optional<std::string> seconds;
            if (arg != "--wait")
                seconds = arg.substr(std::string("--wait=").size());
            else if (i + 1 < args.size() && IsSeconds(args[i + 1]))
                seconds = args[++i];
            if (seconds)
            {
                if (!IsSeconds(*seconds))
                {
                    parsed.error = Wrong(N_("--wait takes a number of seconds, not %s"),
                                         {*seconds});
                    return parsed;
                }
                options.waitSeconds = std::stod(*seconds);
            }
        }
        else if (Matches(arg, "--record"))
        {
            if (!TakeValue(args, i, "--record", options.recordFile, parsed.error))
                return parsed;
        }
        else if (arg == "--no-record")
            options.noRecord = true;
        else if (Matches(arg, "--station"))
        {
            if (!TakeValue(args, i, "--station", options.stationName, parsed.error))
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
            parsed.error = Wrong(N_("unknown option %s"), {arg});
            return parsed;
        }
        else if (command == CliCommand::Records)
            options.recordFiles.push_back(arg);
        else if (command)
        {
            parsed.error = Wrong(N_("unexpected argument %s"), {arg});
            return parsed;
        }
        else if (arg == "list")
            command = CliCommand::List;
        else if (arg == "program")
            command = CliCommand::Program;
        else if (arg == "zero")
            command = CliCommand::Zero;
        else if (arg == "station")
            command = CliCommand::Station;
        else if (arg == "records")
            command = CliCommand::Records;
        else
        {
            parsed.error = Wrong(N_("unknown command %s"), {arg});
            return parsed;
        }
    }

    if (!command)
    {
        parsed.error = Wrong(N_("no command given"));
        return parsed;
    }
    options.command = *command;

    const bool recordOptions = options.since || options.until || options.csv || options.summary;
    if (options.command == CliCommand::Records)
    {
        if (options.port || options.range || options.threshold || options.fromSettings ||
            options.json || options.wait || options.recordFile || options.noRecord ||
            options.stationName)
            parsed.error = Wrong(
                N_("records takes no option but --since, --until, --csv and --summary"));
        else if (options.csv && options.summary)
            parsed.error = Wrong(N_("--csv and --summary exclude each other"));
        else if (options.since && !IsRecordDate(*options.since))
            parsed.error = Wrong(N_("--since must be a date YYYY-MM-DD, not %s"), {*options.since});
        else if (options.until && !IsRecordDate(*options.until))
            parsed.error = Wrong(N_("--until must be a date YYYY-MM-DD, not %s"), {*options.until});
        parsed.ok = parsed.error.empty();
        return parsed;
    }
    if (recordOptions)
    {
        parsed.error = Wrong(N_("--since, --until, --csv and --summary belong to records"));
        return parsed;
    }

    const bool isList = options.command == CliCommand::List;
    const bool isZero = options.command == CliCommand::Zero;
    const bool isStation = options.command == CliCommand::Station;
    if (isList && (options.wait || options.recordFile || options.noRecord))
    {
        parsed.error = Wrong(N_("list takes no option but --json"));
        return parsed;
    }
    if (options.recordFile && options.noRecord)
    {
        parsed.error = Wrong(N_("--record and --no-record exclude each other"));
        return parsed;
    }
    if (options.recordFile && options.recordFile->empty())
    {
        parsed.error = Wrong(N_("--record needs a file name"));
        return parsed;
    }
    if (options.stationName && !isStation)
    {
        parsed.error = Wrong(N_("--station belongs to station"));
        return parsed;
    }
    if (isStation && options.json)
    {
        parsed.error = Wrong(N_("station prints a line a unit; it takes no --json"));
        return parsed;
    }
    if (isList && (options.port || options.range || options.threshold || options.fromSettings))
    {
        parsed.error = Wrong(N_("list takes no option but --json"));
        return parsed;
    }
    if (isZero && (options.range || options.threshold))
    {
        parsed.error = Wrong(N_("zero takes no --range or --threshold"));
        return parsed;
    }
    if (options.range && *options.range != "4g" && *options.range != "12g")
    {
        parsed.error = Wrong(N_("--range must be 4g or 12g, not %s"), {*options.range});
        return parsed;
    }
    if (!isList && !options.fromSettings)
    {
        const char* missing = !options.port ? "--port"
                              : options.command == CliCommand::Zero ? nullptr
                              : !options.range ? "--range"
                              : !options.threshold ? "--threshold"
                                                   : nullptr;
        if (missing)
        {
            parsed.error = Wrong(N_("missing %s (or --from-settings)"), {missing});
            return parsed;
        }
    }
    parsed.ok = true;
    return parsed;
}

std::string UsageText()
{
    return Translated(TextLanguage::User, kUsage);
}

std::string HelpText()
{
    std::string help = UsageText();
    for (const char* section : kHelpSections)
        help += Translated(TextLanguage::User, section);
    return help;
}
