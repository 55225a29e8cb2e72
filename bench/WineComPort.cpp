// Runs a command with a COM port of the Wine prefix behind a pseudo-terminal that this process
// holds and reads, as the device would: for Windows programs that need a port but no test
// driver, such as make bench's Program figure under Wine.
//
//   wine_com_port COMn EXPECTED_HEX COMMAND...
//
// The command's output is passed on. Exits with the command's status; 1 when the command ran
// past the time limit, or when the device did not receive EXPECTED_HEX one or more times over
// and nothing else.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "wine/WineHarness.h"

namespace
{
std::string Hex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes)
    {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// Whether text is pattern repeated at least once.
bool IsRepeated(const std::string& text, const std::string& pattern)
{
    if (pattern.empty() || text.empty() || text.size() % pattern.size() != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += pattern.size())
        if (text.compare(i, pattern.size(), pattern) != 0)
            return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: wine_com_port COMn EXPECTED_HEX COMMAND...\n");
        return 2;
    }
    const std::string missing = WineSessionMissing();
    if (!missing.empty())
    {
        std::fprintf(stderr, "wine_com_port: %s\n", missing.c_str());
        return 2;
    }
    try
    {
        TakeOwnSession();
        ComPortOnPty port(argv[1]);
        const std::vector<std::string> command(argv + 3, argv + argc);
        ChildProcess child(command);
        const auto deadline = Clock::now() + std::chrono::minutes(10);
        while (const std::optional<std::string> line = child.ReadLine(deadline))
            std::printf("%s\n", line->c_str());
        std::fflush(stdout);
        const std::optional<int> status = child.Wait(deadline);
        if (!status)
        {
            std::fprintf(stderr, "wine_com_port: %s ran too long or was killed\n", argv[3]);
            return 1;
        }
        const std::string received = Hex(port.Device().ReceivedBytes());
        if (*status == 0 && !IsRepeated(received, argv[2]))
        {
            std::fprintf(stderr, "wine_com_port: the device received \"%s\", not %s repeated\n",
                         received.c_str(), argv[2]);
            return 1;
        }
        return *status;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "wine_com_port: %s\n", error.what());
        return 1;
    }
}
