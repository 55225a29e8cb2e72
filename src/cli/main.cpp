// tarvex-cli: the window's Program and Send Zero Command from a command line, with nothing on
// screen.

#include <iostream>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "cli/StandardStreams.h"
#include "common/Diagnostic.h"

int main(int argc, char** argv)
{
    DiagnosticProgramName() = "tarvex-cli";
    const Utf8StandardStreams streams; // our UTF-8 as the characters it means, on any console
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliContext context{std::cout, std::cerr};
    const int status = RunCli(args, context);
    std::cout.flush();
    return status;
}
