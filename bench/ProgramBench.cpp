// Times the Program operation in the real main window against a pseudo-terminal: from the
// button press (a wxEVT_BUTTON of ID_PROGRAM processed by the frame) to the handler's return,
// by which time the port is closed. Run under a display (tests/support/with-xvfb.sh).
//
//   bench_program [RUNS]
//
// Prints one line per run, then "median <ms> first_byte <ms> last_byte <ms>" with the medians
// of the whole operation and of the master's sighting of the first and last byte. Exits 1
// when a run goes wrong (wrong bytes, port left open, a box or a toolkit assert).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "support/GuiTest.h"
#include "BenchSupport.h"
#include "support/MainFrameAccess.h"
#include "support/PtyDevice.h"
#include "support/TestMain.h"

namespace
{
double Ms(PtyDevice::Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Presses Program once; returns false when the device did not get the command whole or the
// port was left open.
bool RunOnce(MainFrame& frame, const PtyDevice& device, double& total, double& first, double& last)
{
    const MainFrameAccess access(frame);
    const std::size_t before = device.ReceivedCount();

    wxCommandEvent press(wxEVT_BUTTON, MainFrame::ID_PROGRAM);
    press.SetEventObject(access.ProgramButton());
    const auto start = PtyDevice::Clock::now();
    frame.GetEventHandler()->ProcessEvent(press);
    const auto end = PtyDevice::Clock::now();

    if (access.Serial().State() != PortClosed)
    {
        std::fprintf(stderr, "the port is still open after the handler returned\n");
        return false;
    }
    if (!device.WaitForReceived(before + 5))
    {
        // cppcheck-suppress duplicateExpression ; the count grows as the device reads
        std::fprintf(stderr, "the device got %zu of 5 bytes\n", device.ReceivedCount() - before);
        return false;
    }
    const std::vector<PtyDevice::Byte> received = device.Received();
    const std::vector<unsigned char> expected = {0x40, 0xF2, 0x00, 0xFA, 0x01};
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        if (received[before + i].value != expected[i])
        {
            std::fprintf(stderr, "byte %zu is 0x%02X, not 0x%02X\n", i, received[before + i].value,
                         expected[i]);
            return false;
        }
    }
    total = Ms(end - start);
    first = Ms(received[before].time - start);
    last = Ms(received[before + 4].time - start);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    // Each press records its operation: in a folder of this run, never the user's.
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

    std::vector<double> totals, firsts, lasts;
    {
        PtyDevice device;
        FrameUnderTest frame;
        const MainFrameAccess access = frame.Access();
        access.SetPorts({{device.SlavePath(), "pty"}});
        access.PortCombo()->SetSelection(0);
        access.ThresholdCtrl()->SetValue("250");
        access.Sens12g()->SetValue(true);
        PumpEvents();

        // One press first, so that every timed one finds the status bar and the port warm.
        for (int i = -1; i < runs && !g_failed; ++i)
        {
            double total = 0, first = 0, last = 0;
            if (!RunOnce(*frame, device, total, first, last))
            {
                g_failed = true;
                break;
            }
            PumpEvents();
            if (i < 0)
                continue;
            std::printf("run %2d: %.3f ms (first byte at %.3f, last at %.3f)\n", i + 1, total,
                        first, last);
            totals.push_back(total);
            firsts.push_back(first);
            lasts.push_back(last);
        }
    }

    refuse.Unregister();
    wxEntryCleanup();
    if (g_failed || totals.empty())
        return 1;
    std::printf("median %.3f first_byte %.3f last_byte %.3f runs %zu\n", Median(totals),
                Median(firsts), Median(lasts), totals.size());
    return 0;
}
