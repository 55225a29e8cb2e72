#include "cli/CliOptions.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include <CLI/CLI.hpp>

#include "common/Texts.h"
#include "records/RecordQuery.h"

namespace
{
// The commands, and the options each takes. A new option is a row of kValueOptions or kFlags
// (and its lines in the help); the commands that do not take it refuse it by kRefusals.
enum : unsigned
{
    kList = 1U << 0,
    kProgram = 1U << 1,
    kZero = 1U << 2,
    kStation = 1U << 3,
    kRecords = 1U << 4,
    kFixture = 1U << 5,
    kPush = 1U << 6,
    kDevice = kProgram | kZero | kStation,
    kEvery = kList | kDevice | kRecords | kFixture | kPush
};

// "records push" as the parser knows it: one word, and none that a user types.
const char* const kRecordsPush = "records\tpush";

struct Command
{
    const char* name;
    CliCommand command;
    unsigned bit;
};
const Command kCommands[] = {
    {"list", CliCommand::List, kList},
    {"program", CliCommand::Program, kProgram},
    {"zero", CliCommand::Zero, kZero},
    {"station", CliCommand::Station, kStation},
    {"records", CliCommand::Records, kRecords},
    {"fixture", CliCommand::Fixture, kFixture},
    // ParseArguments joins the two words "records push" into this one.
    {kRecordsPush, CliCommand::Push, kPush},
};

// An option with a value, "--name VALUE" or "--name=VALUE", taken as it stands (even "-1": the
// threshold rules judge a threshold, not the parser).
struct ValueOption
{
    const char* name;
    unsigned commands;
    std::optional<std::string> CliOptions::*field;
};
const ValueOption kValueOptions[] = {
    {"--port", kDevice, &CliOptions::port},
    {"--fixture", kDevice, &CliOptions::fixture},
    {"--range", kProgram | kStation, &CliOptions::range},
    {"--threshold", kProgram | kStation, &CliOptions::threshold},
    {"--record", kDevice, &CliOptions::recordFile},
    {"--station", kStation, &CliOptions::stationName},
    {"--retry", kDevice, &CliOptions::retryText},
    {"--since", kRecords, &CliOptions::since},
    {"--until", kRecords, &CliOptions::until},
    {"--to", kPush, &CliOptions::to},
    {"--to-file", kPush, &CliOptions::toFile},
};

struct FlagOption
{
    const char* name;
    unsigned commands;
    bool CliOptions::*field;
};
const FlagOption kFlags[] = {
    {"--json", kList | kDevice | kFixture, &CliOptions::json},
    {"--from-settings", kDevice, &CliOptions::fromSettings},
    {"--no-record", kDevice, &CliOptions::noRecord},
    {"--csv", kRecords, &CliOptions::csv},
    {"--summary", kRecords, &CliOptions::summary},
    {"--repeat", kStation, &CliOptions::repeat},
    {"--watch", kPush, &CliOptions::watch},
};

// "--wait [SECONDS]": the one option whose value may be left out.
const char* const kWait = "--wait";
const unsigned kWaitCommands = kDevice;

// What a command says of an option that another command takes: the first row that fits, where
// no option fits every one.
struct Refusal
{
    unsigned commands;
    const char* option;
    const char* text;
};
const char* const kRecordsOnly = N_("--since, --until, --csv and --summary belong to records");
const char* const kZeroSendsNoValues = N_("zero takes no --range or --threshold");
const char* const kPushOnly = N_("--to, --to-file and --watch belong to records push");
const Refusal kRefusals[] = {
    {kPush, nullptr, N_("records push takes no option but --to, --to-file and --watch")},
    {kEvery, "--to", kPushOnly},
    {kEvery, "--to-file", kPushOnly},
    {kEvery, "--watch", kPushOnly},
    {kRecords, nullptr, N_("records takes no option but --since, --until, --csv and --summary")},
    {kEvery, "--station", N_("--station belongs to station")},
    {kEvery, "--since", kRecordsOnly},
    {kEvery, "--until", kRecordsOnly},
    {kEvery, "--csv", kRecordsOnly},
    {kEvery, "--summary", kRecordsOnly},
    {kList, nullptr, N_("list takes no option but --json")},
    {kFixture, nullptr, N_("fixture takes no option but --json")},
    {kZero, "--range", kZeroSendsNoValues},
    {kZero, "--threshold", kZeroSendsNoValues},
    {kEvery, "--repeat", N_("--repeat belongs to station")},
};

// The option an argument names: "--port" of "--port=COM3".
std::string OptionName(const std::string& arg)
{
    return arg.substr(0, arg.find('='));
}

bool LooksLikeOption(const std::string& arg)
{
    return !arg.empty() && arg[0] == '-';
}

// The commands that take the option, none when no command does.
unsigned CommandsTaking(const std::string& name)
{
    unsigned commands = name == kWait ? kWaitCommands : 0U;
    for (const ValueOption& option : kValueOptions)
        if (name == option.name)
            commands |= option.commands;
    for (const FlagOption& flag : kFlags)
        if (name == flag.name)
            commands |= flag.commands;
    return commands;
}

bool TakesValue(const std::string& name)
{
    return std::any_of(std::begin(kValueOptions), std::end(kValueOptions),
                       [&name](const ValueOption& option) { return name == option.name; });
}

bool IsFlag(const std::string& name)
{
    return std::any_of(std::begin(kFlags), std::end(kFlags),
                       [&name](const FlagOption& flag) { return name == flag.name; });
}

std::string Refused(const Command& command, const std::string& name)
{
    for (const Refusal& refusal : kRefusals)
        if ((refusal.commands & command.bit) != 0 &&
            (refusal.option == nullptr || name == refusal.option))
            return TextIn(TextLanguage::User, refusal.text);
    return TextIn(TextLanguage::User, N_("%1$s takes no %2$s"), {command.name, name});
}

// What the parser left over, in the order given: the first is what is wrong. Before the
// command word nothing is taken; after it, what that command does not take.
std::string LeftOver(const std::string& arg, const Command* command)
{
    if (!LooksLikeOption(arg))
        return command != nullptr ? TextIn(TextLanguage::User, N_("unexpected argument %s"), {arg})
                                  : TextIn(TextLanguage::User, N_("unknown command %s"), {arg});
    const std::string name = OptionName(arg);
    if (CommandsTaking(name) == 0)
        return TextIn(TextLanguage::User, N_("unknown option %s"), {arg});
    if (command == nullptr)
        return TextIn(TextLanguage::User, N_("no command given"));
    if ((CommandsTaking(name) & command->bit) != 0)
        return TextIn(TextLanguage::User, N_("%s must come after the command"), {name});
    return Refused(*command, name);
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

// The rules between the values of the command's options, once each option is known to belong.
std::string CheckValues(const CliOptions& options, const std::vector<std::string>& files)
{
    if (options.command == CliCommand::Fixture)
        return files.size() == 1 ? std::string()
                                 : TextIn(TextLanguage::User, N_("fixture takes one FILE"));
    if (options.command == CliCommand::Push)
    {
        if (options.to && options.toFile)
            return TextIn(TextLanguage::User, N_("--to and --to-file exclude each other"));
        if (!options.to && !options.toFile)
            return TextIn(TextLanguage::User,
                          N_("records push needs --to CONNECTION or --to-file FILE"));
        if (options.to && options.to->empty())
            return TextIn(TextLanguage::User, N_("--to needs a connection string"));
        if (options.toFile && options.toFile->empty())
            return TextIn(TextLanguage::User, N_("--to-file needs a file name"));
        return {};
    }
    if (options.command == CliCommand::Records)
    {
        if (options.csv && options.summary)
            return TextIn(TextLanguage::User, N_("--csv and --summary exclude each other"));
        if (options.since && !IsRecordDate(*options.since))
            return TextIn(TextLanguage::User, N_("--since must be a date YYYY-MM-DD, not %s"),
                          {*options.since});
        if (options.until && !IsRecordDate(*options.until))
            return TextIn(TextLanguage::User, N_("--until must be a date YYYY-MM-DD, not %s"),
                          {*options.until});
        return {};
    }
    if (options.recordFile && options.noRecord)
        return TextIn(TextLanguage::User, N_("--record and --no-record exclude each other"));
    if (options.recordFile && options.recordFile->empty())
        return TextIn(TextLanguage::User, N_("--record needs a file name"));
    if (options.fixture && options.port)
        return TextIn(TextLanguage::User, N_("--fixture and --port exclude each other"));
    if (options.fixture && options.fixture->empty())
        return TextIn(TextLanguage::User, N_("--fixture needs a file name"));
    if (options.range && *options.range != "4g" && *options.range != "12g")
        return TextIn(TextLanguage::User, N_("--range must be 4g or 12g, not %s"),
                      {*options.range});
    if (options.command != CliCommand::List && !options.fromSettings)
    {
        const char* missing = !options.port && !options.fixture     ? "--port"
                              : options.command == CliCommand::Zero ? nullptr
                              : !options.range                      ? "--range"
                              : !options.threshold                  ? "--threshold"
                                                                    : nullptr;
        if (missing)
            return TextIn(TextLanguage::User, N_("missing %s (or --from-settings)"), {missing});
    }
    return {};
}

// Reads what the command's parser took into the options; an error when an option was given
// more than once.
std::string Take(const CLI::App& parser, CliOptions& options)
{
    // program, zero and station run several ports at once.
    const bool severalPorts = options.command == CliCommand::Program ||
                              options.command == CliCommand::Zero ||
                              options.command == CliCommand::Station;
    for (const CLI::Option* option : parser.get_options())
        if (!option->get_positional() && option->count() > 1 &&
            !(severalPorts && option->get_name() == "--port"))
            return TextIn(TextLanguage::User, N_("option %s given more than once"),
                          {option->get_name()});
    if (const CLI::Option* ports = parser.get_option_no_throw("--port"); ports != nullptr)
        options.ports = ports->results();
    for (const ValueOption& value : kValueOptions)
        if (const CLI::Option* option = parser.get_option_no_throw(value.name);
            option != nullptr && option->count() >= 1)
            options.*value.field = option->results().front();
    for (const FlagOption& flag : kFlags)
        if (const CLI::Option* option = parser.get_option_no_throw(flag.name); option != nullptr)
            options.*flag.field = option->count() == 1;
    if (const CLI::Option* wait = parser.get_option_no_throw(kWait);
        wait != nullptr && wait->count() == 1)
    {
        options.wait = true;
        const std::string& seconds = wait->results().front();
        if (!seconds.empty())
        {
            if (!IsSeconds(seconds))
                return TextIn(TextLanguage::User, N_("--wait takes a number of seconds, not %s"),
                              {seconds});
            options.waitSeconds = std::stod(seconds);
        }
    }
    if (options.retryText)
    {
        const std::string& text = *options.retryText;
        // A handful is plenty: a port that fails more often than that needs a person.
        if (text.empty() || text.size() > 2 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return TextIn(TextLanguage::User,
                          N_("--retry takes a number of attempts from 0 to 99, not %s"), {text});
        options.retries = static_cast<unsigned>(std::stoul(text));
    }
    return {};
}
} // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    CliOptions& options = parsed.options;

    // --help and --version win wherever they stand, whatever else is wrong: the parser would
    // stop at the first fault.
    for (const std::string& arg : args)
    {
        if (arg == "--help" || arg == "-h" || arg == "--version")
        {
            options.command = arg == "--version" ? CliCommand::Version : CliCommand::Help;
            parsed.ok = true;
            return parsed;
        }
    }
    // What the parser would read otherwise than tarvex-cli always has: "--" and "++" end a
    // command's options there, "--port=" is --port taking the next argument as its value, and
    // "--json=false" is no --json.
    for (const std::string& arg : args)
    {
        if (arg == "--" || (arg.find('=') != std::string::npos && IsFlag(OptionName(arg))))
            parsed.error = TextIn(TextLanguage::User, N_("unknown option %s"), {arg});
        else if (arg == "++")
            parsed.error = TextIn(TextLanguage::User, N_("unexpected argument %s"), {arg});
        else if (!arg.empty() && arg.back() == '=' && TakesValue(OptionName(arg)))
            parsed.error = TextIn(TextLanguage::User, N_("option %s needs a value"),
                                  {OptionName(arg)});
        else if (arg == std::string(kWait) + "=")
            parsed.error = TextIn(TextLanguage::User,
                                  N_("--wait takes a number of seconds, not %s"), {""});
        if (!parsed.error.empty())
            return parsed;
    }

    // Our own help and our own words: the parser takes what each command takes, keeps every
    // occurrence (an option given twice is refused below) and leaves the rest to be judged here.
    CLI::App parser;
    std::vector<std::string> files; // fixture's FILE
    parser.set_help_flag();
    parser.allow_extras();
    parser.require_subcommand(0, 1);
    for (const Command& command : kCommands)
    {
        CLI::App* sub = parser.add_subcommand(command.name);
        sub->allow_extras();
        for (const ValueOption& value : kValueOptions)
            if ((value.commands & command.bit) != 0)
                sub->add_option(value.name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        for (const FlagOption& flag : kFlags)
            if ((flag.commands & command.bit) != 0)
                sub->add_flag(flag.name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        if ((kWaitCommands & command.bit) != 0)
            sub->add_option(kWait)->expected(0, 1)->multi_option_policy(
                CLI::MultiOptionPolicy::TakeAll);
        if (command.command == CliCommand::Records || command.command == CliCommand::Push)
            sub->add_option("FILE", options.recordFiles);
        if (command.command == CliCommand::Fixture)
            sub->add_option("FILE", files);
    }

    // "records push" is a command of its own: the two words as one, where the command stands.
    std::vector<std::string> words = args;
    const auto commandWord = std::find_if(
        words.begin(), words.end(), [](const std::string& arg) { return !LooksLikeOption(arg); });
    if (commandWord != words.end() && *commandWord == "records" && commandWord + 1 != words.end() &&
        *(commandWord + 1) == "push")
    {
        *commandWord = kRecordsPush;
        words.erase(commandWord + 1);
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend()); // as the parser takes them
    try
    {
        parser.parse(reversed);
    }
    catch (const CLI::ArgumentMismatch&)
    {
        // Only an option's value can be missing, and only at the end of the arguments.
        parsed.error = TextIn(TextLanguage::User, N_("option %s needs a value"),
                              {OptionName(args.back())});
        return parsed;
    }

    const std::vector<CLI::App*> given = parser.get_subcommands();
    const Command* command = nullptr;
    for (const Command& each : kCommands)
        if (!given.empty() && given.front()->get_name() == each.name)
            command = &each;
    if (const std::vector<std::string> before = parser.remaining(); !before.empty())
        parsed.error = LeftOver(before.front(), command);
    else if (command == nullptr)
        parsed.error = TextIn(TextLanguage::User, N_("no command given"));
    else if (const std::vector<std::string> after = given.front()->remaining(); !after.empty())
        parsed.error = LeftOver(after.front(), command);
    if (!parsed.error.empty())
        return parsed;

    options.command = command->command;
    parsed.error = Take(*given.front(), options);
    if (parsed.error.empty())
        parsed.error = CheckValues(options, files);
    if (parsed.error.empty() && options.command == CliCommand::Fixture)
        options.fixture = files.front();
    parsed.ok = parsed.error.empty();
    return parsed;
}
