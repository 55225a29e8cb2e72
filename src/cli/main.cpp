// tarvex-cli: the window's Program and Send Zero Command from a command line, with nothing on
// screen.

#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "cli/CliRun.h"
#include "common/Diagnostic.h"
#include "languages/Languages.h"

int main(int argc, char** argv)
{
    DiagnosticProgramName() = "tarvex-cli";
    // The toolkit's base for the whole run: the catalogs are found through it.
    const wxInitializer toolkit;
    SetUpLanguages("tarvex-cli");
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliContext context{std::cout, std::cerr};
    const int status = RunCli(args, context);
    std::cout.flush();
    return status;
}
