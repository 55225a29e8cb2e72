// tarvex-cli measured: `program` from exec to exit against a pseudo-terminal behind a fake port
// table (inside run-with-fake-ports.sh's namespace, whose setting up is not timed), and its
// start-up (--version) and peak memory beside a trivial C++ program, run alternately.
//   bench_cli TARVEX_CLI TRIVIAL EXEC_TIME FAKE_PORTS_SCRIPT RUNS
// Prints "program median <ms> runs <n>" and "startup median <ms> <kib> floor <ms> <kib>".

#include <cstdio>
#include <string>
#include <vector>

#include "ExecMeasure.h"
#include "FakePortTable.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/TestMain.h"

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: %s TARVEX_CLI TRIVIAL EXEC_TIME FAKE_PORTS_SCRIPT RUNS\n",
                     argv[0]);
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
            ExecSample sample;
            const std::size_t before = device.ReceivedCount();
            if (!RunMeasured({script, table.Root(), device.SlavePath(), "--", execTime, cli,
                              "program", "--port", "/dev/ttyUSB0", "--range", "12g", "--threshold",
                              "250"},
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
            ExecSample sample;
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
    std::printf("startup median %.2f %ld floor %.2f %ld runs %d\n", Median(oursMs), Median(oursKib),
                Median(floorMs), Median(floorKib), 2 * runs + 1);
    return 0;
}
