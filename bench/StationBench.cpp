// tarvex-cli station measured: UNITS identifiers written at once to its standard input, the
// port a pseudo-terminal behind a fake port table (inside run-with-fake-ports.sh's namespace),
// each unit recorded with --record in a temporary folder as on a production line. The time per
// unit runs from the first unit's line on standard output to the summary line, over the units
// after the first, so the program's start and the first unit's wait for input are not in it.
//   bench_station TARVEX_CLI FAKE_PORTS_SCRIPT [UNITS] [RUNS]
// Prints a line per run, then "station median <ms per unit> gap <ms> units <n> runs <n>"
// (gap: the median time between two units' lines), or "station skipped: <reason>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "ExecMeasure.h"
#include "FakePortTable.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Run
{
    double perUnitMs = 0;
    double gapMs = 0;
};

// One station of units units; false (with the reason on standard error) when it went wrong.
bool RunStation(std::vector<std::string> argv, int units, const PtyDevice& device, Run& run)
{
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return false;
    std::vector<char*> raw = ExecArguments(argv);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    StartedChild child(pid);

    std::string input;
    for (int n = 1; n <= units; ++n)
        input += "SN-" + std::to_string(n) + "\n";
    const std::size_t before = device.ReceivedCount();
    const bool fed = ::write(in[1], input.data(), input.size()) ==
                     static_cast<ssize_t>(input.size());
    ::close(in[1]);

    // Every line's arrival, read as it comes; bounded by three times the floor and a margin.
    std::vector<Clock::time_point> arrivals;
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(units * 650 * 3 + 30000);
    char buffer[4096];
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                Clock::now());
        if (left.count() <= 0)
        {
            std::fprintf(stderr, "the station did not end in time\n");
            ::close(out[0]);
            return false;
        }
        pollfd ready{out[0], POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        const auto now = Clock::now();
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
        {
            if (buffer[i] == '\n')
                arrivals.push_back(now);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    const std::optional<int> status = child.Wait(std::chrono::seconds(10));

    const std::string summary = "summary: done " + std::to_string(units) +
                                ", partial 0, failed 0\n";
    if (!fed || !status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0 ||
        arrivals.size() != static_cast<std::size_t>(units) + 1 || text.size() < summary.size() ||
        text.compare(text.size() - summary.size(), summary.size(), summary) != 0)
    {
        std::fprintf(stderr, "the station went wrong (status %d):\n%s", status ? *status : -1,
                     text.c_str());
        return false;
    }
    if (!device.WaitForReceived(before + 5 * static_cast<std::size_t>(units)))
    {
        // cppcheck-suppress duplicateExpression ; the count has grown since before was taken
        std::fprintf(stderr, "the device got %zu of %d bytes\n", device.ReceivedCount() - before,
                     5 * units);
        return false;
    }
    std::vector<double> gaps;
    for (int n = 1; n < units; ++n)
        gaps.push_back(Ms(arrivals[n] - arrivals[n - 1]));
    run.perUnitMs = Ms(arrivals[units] - arrivals[0]) / (units - 1);
    run.gapMs = Median(gaps);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s TARVEX_CLI FAKE_PORTS_SCRIPT [UNITS] [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1], script = argv[2];
    const int units = argc > 3 ? std::max(2, std::atoi(argv[3])) : 20;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

    const std::string refusal = FakePortsRefusal(script);
    if (!refusal.empty())
    {
        std::printf("station skipped: %s\n", refusal.c_str());
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    FakePortTable table;
    table.AddPort("ttyUSB0", "ftdi_sio");
    PtyDevice device;
    device.ReleaseSlave(); // the program must find the port held by nobody
    const TempDir dir("tarvex-station-bench");

    std::vector<double> perUnit, gaps;
    for (int i = 0; i < runs; ++i)
    {
        const std::string records = dir.Path() + "/station-" + std::to_string(i) + ".jsonl";
        Run run;
        if (!RunStation({script, table.Root(), device.SlavePath(), "--", cli, "station", "--port",
                         "/dev/ttyUSB0", "--range", "12g", "--threshold", "250", "--station",
                         "bench", "--record", records},
                        units, device, run))
            return 1;
        std::printf("run %d: %.1f ms a unit, median gap %.1f ms\n", i + 1, run.perUnitMs,
                    run.gapMs);
        perUnit.push_back(run.perUnitMs);
        gaps.push_back(run.gapMs);
    }
    std::printf("station median %.1f gap %.1f units %d runs %d\n", Median(perUnit), Median(gaps),
                units, runs);
    return 0;
}
