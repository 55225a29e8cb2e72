// The Program operation of the Windows build, timed as bench/ProgramBench.cpp times it on Linux:
// in the real main window, from processing the button event to the handler's return, by which
// time the port is closed. Runs under Wine with COM5 behind a pseudo-terminal that a native
// process holds and reads (tests/wine/WineComPort.cpp); make bench starts both.
//
//   bench_program_windows.exe [RUNS]
//
// Prints one line per run, then "median <ms> runs <n>". Exits 1 when a run goes wrong (a box,
// a toolkit assert, the port left open).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "BenchSupport.h"
#include "support/MainFrameAccess.h"

namespace
{
using Clock = std::chrono::steady_clock;

void PumpEvents()
{
    for (int i = 0; i < 3; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Presses Program once; false when the port was left open.
bool RunOnce(MainFrame& frame, double& total)
{
    const MainFrameAccess access(frame);
    wxCommandEvent press(wxEVT_BUTTON, MainFrame::ID_PROGRAM);
    press.SetEventObject(access.ProgramButton());
    const auto start = Clock::now();
    frame.GetEventHandler()->ProcessEvent(press);
    const auto end = Clock::now();
    if (access.Serial().State() != PortClosed)
    {
        std::fprintf(stderr, "the port is still open after the handler returned\n");
        return false;
    }
    total = std::chrono::duration<double, std::milli>(end - start).count();
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    wxSetAssertHandler(ReportAssert);
    RefuseBoxes refuse;
    refuse.Register();

    std::vector<double> totals;
    {
        auto* frame = new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300));
        frame->Show(true);
        wxTheApp->SetTopWindow(frame);
        PumpEvents();
        const MainFrameAccess access(*frame);
        access.SetPorts({{"COM5", "pty"}});
        access.PortCombo()->SetSelection(0);
        access.ThresholdCtrl()->SetValue("250");
        access.Sens12g()->SetValue(true);
        PumpEvents();

        // One press first, so that every timed one finds the status bar and the port warm.
        for (int i = -1; i < runs && !g_failed; ++i)
        {
            double total = 0;
            if (!RunOnce(*frame, total))
            {
                g_failed = true;
                break;
            }
            PumpEvents();
            if (i < 0)
                continue;
            std::printf("run %2d: %.3f ms\n", i + 1, total);
            totals.push_back(total);
        }
        frame->Destroy();
        PumpEvents();
    }

    refuse.Unregister();
    wxEntryCleanup();
    if (g_failed || totals.empty())
        return 1;
    std::printf("median %.3f runs %zu\n", Median(totals), totals.size());
    return 0;
}
