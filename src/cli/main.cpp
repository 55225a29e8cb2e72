// tarvex-cli: the window's Program and Send Zero Command from a command line, with nothing on
// screen.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "cli/Arguments.h"
#include "cli/CliRun.h"
#include "cli/Terminal.h"
#include "cli/StandardStreams.h"
#include "common/Diagnostic.h"
#include "languages/Languages.h"

int main(int argc, char** argv)
{
#ifdef SIGPIPE
    // A reader that has gone is a failed write, told by the exit status, not the end of a run
    // that may have programmed the sensor already.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    DiagnosticProgramName() = "tarvex-cli";
    // The toolkit's base for the whole run: the catalogs are found through it.
    const wxInitializer toolkit;
    SetUpLanguages("tarvex-cli", false); // no window, so none of the toolkit's own words
    const Utf8StandardStreams streams;   // our UTF-8 as the characters it means, on any console
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    CliContext context{std::cout, std::cerr};
    context.in = &std::cin;
    context.interactive = StandardInputIsTerminal();
    const CliRunResult run = RunCli(args, context);
    errno = 0;
    std::cout.flush();
    const bool written = !std::cout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    return StatusAfterOutput(run, written, errno, context);
}
