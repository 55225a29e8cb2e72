// Renders the main window, the about box, the port list open over a few USB adapters and the
// box of a refused port into PNG files for the README:
//   tarvex-screenshots OUTPUT_DIR      (run under an X server, e.g. tests/support/with-xvfb.sh)

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "FakePortTable.h"
#include "ports/PortFailure.h"
#include "support/MainFrameAccess.h"
#include "ui/AboutDlg.h"
#include "ui/MainFrame.h"

// Last: Xlib's macros (None among them) would rename what our headers declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The screen area of the topmost window shown (a list that is open, a native box): without a
// window manager, top-level windows are the root's children, the last one on top.
wxRect TopmostWindow()
{
    wxRect rect;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return rect;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    {
        for (unsigned i = count; i > 0 && rect.IsEmpty(); --i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i - 1], &attributes) &&
                attributes.map_state == IsViewable && attributes.width > 20)
                rect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return rect;
}

// Reads the area back from the X server, as it is really shown.
bool Capture(const wxRect& rect, const wxString& path)
{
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

bool Capture(wxWindow* window, const wxString& path)
{
    return Capture(window->GetScreenRect(), path);
}

// A few adapters as sysfs shows them: a built-in port, a single FTDI cable, a CDC ACM board, a
// two-port adapter.
void AddAdapters(FakePortTable& table)
{
    table.AddSerialCorePort("ttyS0", "serial8250").SetAttribute("ttyS0", "type", "4\n");
    const auto usb = [&table](const std::string& device, const std::string& product,
                              const std::string& vid, const std::string& pid)
    {
        table.SetDeviceAttribute("usb1/" + device, "idVendor", vid + "\n")
            .SetDeviceAttribute("usb1/" + device, "idProduct", pid + "\n")
            .SetDeviceAttribute("usb1/" + device, "product", product + "\n");
    };
    usb("1-1", "FT232R USB UART", "0403", "6001");
    table.SetDeviceAttribute("usb1/1-1", "manufacturer", "FTDI\n")
        .SetDeviceAttribute("usb1/1-1", "serial", "A50285BI\n");
    table.AddPort("ttyUSB0", "ftdi_sio", "usb1/1-1/1-1:1.0/ttyUSB0");
    usb("1-2", "CDC Serial", "2341", "0043");
    table.AddPort("ttyACM0", "cdc_acm", "usb1/1-2/1-2:1.0");
    usb("1-3", "Dual RS232", "0403", "6010");
    for (int i = 0; i < 2; ++i)
    {
        const std::string interface = "usb1/1-3/1-3:1." + std::to_string(i);
        table.AddPort("ttyUSB" + std::to_string(i + 1), "ftdi_sio",
                      interface + "/ttyUSB" + std::to_string(i + 1));
        table.SetDeviceAttribute(interface, "bInterfaceNumber", "0" + std::to_string(i) + "\n");
    }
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
        bool ok = true;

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

        // The port list open over a few adapters, on the window fitted to them as at start-up.
        FakePortTable table;
        AddAdapters(table);
        const MainFrameAccess access(*frame);
        access.SetPortByIdDir("");
        access.StartOnPortTable(table.Root());
        access.PortCombo()->SetStringSelection("/dev/ttyUSB0 (FT232R USB UART)");
        frame->GetSizer()->SetSizeHints(frame);
        Settle();
        ok = Capture(frame, dir + "/main-window.png") && ok;
        access.PortCombo()->Popup();
        Settle();
        ok = Capture(frame->GetScreenRect().Union(TopmostWindow()), dir + "/port-list.png") && ok;
        access.PortCombo()->Dismiss();
        Settle();

        // The box of a port the user may not open, as a technician new to the machine sees it.
        PortFailure refused;
        refused.kind = PortFailureKind::PermissionDenied;
        refused.port = "/dev/ttyUSB0";
        refused.systemError = 13;
        refused.systemMessage = "Permission denied";
        refused.owner = "root";
        refused.group = "dialout";
        refused.mode = 0660;
        refused.groupMayWrite = true;
        refused.user = "technician";
        wxMessageDialog box(frame, "Unable to connect to port!", "Tarvex - 5871 Error",
                            wxOK | wxICON_ERROR);
        box.SetExtendedMessage(wxString::FromUTF8(ExplainFailure(refused)));
        wxTimer boxTimer;
        boxTimer.Bind(wxEVT_TIMER,
                      [&box, dir, &ok](wxTimerEvent&)
                      {
                          const wxRect shown = TopmostWindow();
                          ok = Capture(shown, dir + "/permission-denied.png") && ok;
                          // The native box answers only its own button: a click on OK, which
                          // spans its foot.
                          wxUIActionSimulator mouse;
                          mouse.MouseMove(wxPoint(shown.x + shown.width / 2, shown.GetBottom() - 12));
                          mouse.MouseClick();
                      });
        boxTimer.StartOnce(500);
        box.ShowModal();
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
