#pragma once

// What tarvex-cli was asked to do, read from its arguments.

#include <optional>
#include <string>
#include <vector>

enum class CliCommand
{
    List,
    Program,
    Zero,
    Station,
    Records,
    Push, // records push
    Fixture,
    Help,
    Version
};

struct CliOptions
{
    CliCommand command = CliCommand::Help;
    std::optional<std::string> port;    // the first --port
    std::vector<std::string> ports;     // program, zero and station: every --port, in order
    std::optional<std::string> fixture; // program, zero and station: the fixture file; fixture
    std::optional<std::string> range;   // "4g" or "12g", as given
    std::optional<std::string> threshold;
    bool fromSettings = false;
    bool json = false;

    // program, zero and station: wait for the port; no seconds is no limit
    bool wait = false;
    std::optional<double> waitSeconds;
    // where the record goes: the default file, FILE, or none
    std::optional<std::string> recordFile;
    bool noRecord = false;
    // program, zero and station: how many more attempts a port that failed after opening gets
    std::optional<std::string> retryText; // as given
    unsigned retries = 0;
    // station
    std::optional<std::string> stationName;
    bool repeat = false; // an identifier done in this run may be scanned again

    // records
    std::vector<std::string> recordFiles; // none: the default record file
    std::optional<std::string> since;     // YYYY-MM-DD
    std::optional<std::string> until;
    bool csv = false;
    bool summary = false;
    // records push: the connection string, or the file that holds it; the files are recordFiles
    std::optional<std::string> to;
    std::optional<std::string> toFile;
    bool watch = false;
};

struct ParsedArguments
{
    bool ok = false;
    CliOptions options;
    std::string error; // what is wrong with the arguments, when not ok
};

// The arguments after the program's name.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// The short usage that a usage error prints, and the whole --help.
std::string UsageText();
std::string HelpText();
