// The station window's batch start: from the Enter that fills the last socket (a wxEVT_TEXT_ENTER
// processed by the scan field) to the first byte's write as the device's pseudo-terminal sees
// it, less the device's 500 ms settle. Runs inside run-with-fake-ports.sh, which gives it a /dev
// of its own where its pseudo-terminal is /dev/ttyUSB1, under a display.
//
//   bench_station_window [RUNS]
//
// Prints one line per run, then "median <ms beyond the settle> runs <n>". Exits 1 when a run
// goes wrong (no bytes, a box or a toolkit assert).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "BenchSupport.h"
#include "FakePortTable.h"
#include "stationui/StationFrame.h"
#include "support/GuiTest.h"
#include "support/PtyDevice.h"
#include "support/StationFrameAccess.h"
#include "support/TempDir.h"
#include "support/TestMain.h"

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const char* inside = std::getenv("TARVEX_IN_NAMESPACE");
    if (inside == nullptr || std::string(inside) != "1")
    {
        std::fprintf(stderr, "run it inside run-with-fake-ports.sh\n");
        return 1;
    }
    // As the window's tests do: the pseudo-terminals of the /dev at /dev/pts.
    if (::mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0)
    {
        std::perror("mount /dev/pts/ptmx");
        return 1;
    }
    const RunStateHome stateHome;
    UseFreshConfigHome();
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxSetAssertHandler(ReportAssert);
    RefuseBoxes refuse;
    refuse.Register();

    std::vector<double> beyond;
    {
        PtyDevice device;
        std::ofstream("/dev/ttyUSB1").close(); // the node the pseudo-terminal is bound over
        if (::mount(device.SlavePath().c_str(), "/dev/ttyUSB1", nullptr, MS_BIND, nullptr) != 0)
        {
            std::perror("mount /dev/ttyUSB1");
            return 1;
        }
        FakePortTable table;
        table.AddPort("ttyUSB1", "ftdi_sio");
        StationJob job;
        job.ports = {"/dev/ttyUSB1"};
        job.range = "4g";
        job.threshold = "250";
        job.noRecord = true;
        std::vector<JobSocket> sockets;
        if (!CheckJob(job, sockets, table.Root()).Empty())
            return 1;
        auto* frame = new StationFrame(job, sockets, {}, table.Root());
        frame->Show();
        PumpEvents();
        wxTextCtrl* scan = StationFrameAccess::Scan(*frame);
        // One batch first, so that every timed one finds the window and the port warm.
        for (int i = -1; i < runs && !g_failed; ++i)
        {
            const std::size_t before = device.ReceivedCount();
            scan->ChangeValue("B-" + std::to_string(i + 2));
            wxCommandEvent enter(wxEVT_TEXT_ENTER, scan->GetId());
            enter.SetEventObject(scan);
            const auto start = PtyDevice::Clock::now();
            scan->ProcessWindowEvent(enter);
            if (!device.WaitForReceived(before + 5, std::chrono::seconds(10)) ||
                !WaitFor([frame] { return !StationFrameAccess::Running(*frame); }, 10000))
            {
                std::fprintf(stderr, "the batch did not program the device\n");
                g_failed = true;
                break;
            }
            // The next batch may start only half a second after this one began.
            WaitFor([] { return false; }, 600);
            if (i < 0)
                continue;
            const double ms = std::chrono::duration<double, std::milli>(
                                  device.Received()[before].time - start)
                                  .count() -
                              500.0;
            std::printf("run %2d: first byte %.3f ms beyond the settle\n", i + 1, ms);
            beyond.push_back(ms);
        }
        frame->Destroy();
        PumpEvents();
        ::umount2("/dev/ttyUSB1", MNT_DETACH);
    }
    refuse.Unregister();
    wxEntryCleanup();
    if (g_failed || beyond.empty())
        return 1;
    std::printf("median %.3f runs %zu\n", Median(beyond), beyond.size());
    return 0;
}
