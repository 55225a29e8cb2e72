// The command line comes from whoever starts the program: whatever the arguments, parsing them
// ends with the options or with a usage error that says what is wrong, never with an exception
// of the parser's, and what it accepts holds together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One argument a line (the corpus gives the fuzzer our commands and options).
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
        {
            args.push_back(arg);
            arg.clear();
        }
        else
            arg += static_cast<char>(data[i]);
    }
    if (!arg.empty())
        args.push_back(arg);

    const ParsedArguments parsed = ParseArguments(args);
    if (parsed.ok != parsed.error.empty())
        std::abort(); // an error without words, or words on success
    if (!parsed.ok)
        return 0;
    const CliOptions& options = parsed.options;
    const bool device = options.command == CliCommand::Program ||
                        options.command == CliCommand::Zero ||
                        options.command == CliCommand::Station;
    if (device && !options.port && !options.fromSettings)
        std::abort(); // a device command without a port to send to
    if (options.recordFile && options.noRecord)
        std::abort();
    if (options.waitSeconds && !options.wait)
        std::abort();
    return 0;
}
