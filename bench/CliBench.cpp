// tarvex-cli measured: `program` from exec to exit against a pseudo-terminal behind a fake port
// table (inside run-with-fake-ports.sh's namespace, whose setting up is not timed), and its
// start-up (--version) and peak memory beside a trivial C++ program, run alternately.
//   bench_cli TARVEX_CLI TRIVIAL EXEC_TIME FAKE_PORTS_SCRIPT RUNS
// Prints "program median <ms> runs <n>" and "startup median <ms> <kib> floor <ms> <kib>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FakePortTable.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TestMain.h"

namespace
{
struct Sample
{
    double ms = 0;
    long kib = 0;
    int status = -1;
};

// Runs argv and reads the one line that bench_exec_time printed.
bool RunMeasured(std::vector<std::string> argv, Sample& sample)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    // execv takes char*, which only a non-const string's data() gives.
    // cppcheck-suppress constVariableReference
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(out[1]);
    const std::optional<int> status = WaitForExit(pid, std::chrono::seconds(60));
    const std::string text = ReadToEnd(out[0]);
    ::close(out[0]);
    std::istringstream line(text);
    return status && (line >> sample.ms >> sample.kib >> sample.status);
}

template <typename T> T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s TARVEX_CLI TRIVIAL EXEC_TIME FAKE_PORTS_SCRIPT RUNS\n", argv[0]);
        return 2;
    }
    const std::string cli = argv[1], trivial = argv[2], execTime = argv[3], script = argv[4];
    const int runs = std::stoi(argv[5]);
    // Each program records its operation: in a folder of this run, never the user's.
    const RunStateHome stateHome;

    const std::string refusal = FakePortsRefusal(script);
    if (refusal.empty())
    {
        std::vector<double> programMs;
        FakePortTable table;
        table.AddPort("ttyUSB0", "ftdi_sio");
        PtyDevice device;
        device.ReleaseSlave(); // the program must find the port held by nobody
        for (int i = 0; i < runs; ++i)
        {
            Sample sample;
            const std::size_t before = device.ReceivedCount();
            if (!RunMeasured({script, table.Root(), device.SlavePath(), "--", execTime, cli,
                              "program", "--port", "/dev/ttyUSB0", "--range", "12g",
                              "--threshold", "250"},
                             sample) ||
                sample.status != 0 || !device.WaitForReceived(before + 5))
            {
                std::fprintf(stderr, "run %d of tarvex-cli program failed\n", i);
                return 1;
            }
            programMs.push_back(sample.ms);
        }
        std::printf("program median %.1f runs %d\n", Median(programMs), runs);
    }
    else
        std::printf("program skipped: %s\n", refusal.c_str());

    std::vector<double> oursMs, floorMs;
    std::vector<long> oursKib, floorKib;
    for (int i = 0; i < 2 * runs + 1; ++i)
    {
        // ABBA, so that neither always runs first.
        const bool oursFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k)
        {
            const bool ours = (k == 0) == oursFirst;
            Sample sample;
            if (!RunMeasured({execTime, ours ? cli : trivial, "--version"}, sample) ||
                sample.status != 0)
            {
                std::fprintf(stderr, "a start-up run failed\n");
                return 1;
            }
            (ours ? oursMs : floorMs).push_back(sample.ms);
            (ours ? oursKib : floorKib).push_back(sample.kib);
        }
    }
    std::printf("startup median %.2f %ld floor %.2f %ld runs %d\n", Median(oursMs),
                Median(oursKib), Median(floorMs), Median(floorKib), 2 * runs + 1);
    return 0;
}
