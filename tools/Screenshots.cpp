// Renders the main window and the about box into PNG files for the README:
//   tarvex-screenshots OUTPUT_DIR      (run under an X server, e.g. tests/support/with-xvfb.sh)

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ui/AboutDlg.h"
#include "ui/MainFrame.h"

namespace
{
void Settle()
{
    for (int i = 0; i < 20; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(20);
    }
}

int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Reads the window's area back from the X server, as it is really shown.
bool Capture(wxWindow* window, const wxString& path)
{
    const wxRect rect = window->GetScreenRect();
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                             static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                             AllPlanes, ZPixmap);
    bool saved = false;
    if (shot)
    {
        wxImage image(rect.width, rect.height);
        for (int y = 0; y < rect.height; ++y)
        {
            for (int x = 0; x < rect.width; ++x)
            {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel & shot->red_mask) >> Shift(shot->red_mask),
                             (pixel & shot->green_mask) >> Shift(shot->green_mask),
                             (pixel & shot->blue_mask) >> Shift(shot->blue_mask));
            }
        }
        saved = image.SaveFile(path, wxBITMAP_TYPE_PNG);
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return saved;
}

class ScreenshotApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc < 2)
        {
            std::fprintf(stderr, "usage: tarvex-screenshots OUTPUT_DIR\n");
            return false;
        }
        const wxString dir = argv[1];
        wxInitAllImageHandlers();
        wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);

        auto* frame = new MainFrame("Tarvex - Accelerometer", wxPoint(20, 20), wxSize(300, 300));
        frame->Show(true);
        Settle();
        bool ok = Capture(frame, dir + "/main-window.png");

        auto* about = new AboutDlg(frame, wxID_ANY, "Tarvex - About",
                                   "Tarvex Accelerometer Programmer\nVersion 1.0\n"
                                   "Product Number: 587100\nhttps://www.tarvex.example");
        // Shown as the user sees it, modally over the main window, once it has been painted.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [about, dir, &ok](wxTimerEvent&)
                   {
                       ok = Capture(about, dir + "/about-box.png") && ok;
                       about->EndModal(wxID_OK);
                   });
        timer.StartOnce(500);
        about->ShowModal();
        about->Destroy();
        frame->Destroy();
        m_result = ok ? 0 : 1;
        return true;
    }
    int OnExit() override { return m_result; }

private:
    int m_result = 1;
};
} // namespace

wxIMPLEMENT_APP(ScreenshotApp);
