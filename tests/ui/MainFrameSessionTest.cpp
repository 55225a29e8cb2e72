// The window in the session it was started in, run once under X11 (Xvfb) and once as a native
// Wayland client (headless Weston): the operations and boxes work alike; what Exit stores of
// the window's place and size differs, since under Wayland the compositor places the window and
// the toolkit reads its size back with the client-side shadow included.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>

#include "FakePortTable.h"
#include "settings/SettingsStore.h"
#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/PtyDevice.h"
#include "ui/AboutDlg.h"

namespace
{
using Bytes = std::vector<unsigned char>;

bool OnWayland()
{
    return wxGetDisplayInfo().type == wxDisplayWayland;
}

const char* Session()
{
    return OnWayland() ? "Wayland" : "X11";
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Press(const FrameUnderTest& frame, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    frame->GetEventHandler()->ProcessEvent(click);
}

class AboutBoxShown : public wxExpectModalBase<AboutDlg, AboutBoxShown>
{
protected:
    int OnInvoked(AboutDlg* dialog) const override
    {
        EXPECT_EQ("Tarvex - About", dialog->GetTitle());
        return wxID_OK;
    }
};

// The wrapper chose the session through GDK_BACKEND; a toolkit that quietly fell back to
// another display would make every test below prove the wrong thing.
TEST(Session, IsTheOneTheProgramWasStartedIn)
{
    const std::string backend = Env("GDK_BACKEND");
    ASSERT_TRUE(backend == "wayland" || backend == "x11")
        << "run under tests/support/with-xvfb.sh or with-weston.sh";
    EXPECT_EQ(backend == "wayland" ? wxDisplayWayland : wxDisplayX11, wxGetDisplayInfo().type);
    if (backend == "wayland")
    {
        EXPECT_EQ("", Env("DISPLAY")) << "no X server to fall back to";
    }
}

TEST(Session, ThePortListProgramAndZeroReachTheDevice)
{
    UseFreshConfigHome();
    FakePortTable table;
    table.AddPort("ttyUSB0", "ftdi_sio");
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    m.StartOnPortTable(table.Root());
    ASSERT_EQ(1u, m.PortNames().size()) << Session();
    EXPECT_EQ("/dev/ttyUSB0", m.PortNames()[0].name);
    EXPECT_EQ(1u, m.PortCombo()->GetCount());

    PtyDevice device;
    m.SetPorts({{device.SlavePath(), "pty"}});
    m.PortCombo()->SetSelection(0);
    m.ThresholdCtrl()->SetValue("250");
    m.Sens12g()->SetValue(true);
    Press(frame, MainFrame::ID_PROGRAM);
    ASSERT_TRUE(device.WaitForReceived(5)) << Session();
    EXPECT_EQ((Bytes{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());
    EXPECT_EQ("Program Complete. Ready.", m.StatusBar()->GetStatusText(0));

    Press(frame, MainFrame::ID_ZERO);
    ASSERT_TRUE(device.WaitForReceived(7)) << Session();
    EXPECT_EQ((Bytes{0x40, 0xF2, 0x00, 0xFA, 0x01, 0x40, 0xA7}), device.ReceivedBytes());
}

TEST(Session, BoxesAreAnsweredAsUnderX11)
{
    UseFreshConfigHome();
    FrameUnderTest frame;
    frame.Access().ThresholdCtrl()->SetValue("250");
    wxTEST_DIALOG(Press(frame, MainFrame::ID_PROGRAM),
                  ExpectMessage("Please select a comport before programming.",
                                "Tarvex - 5871 Error", wxOK | wxICON_ERROR));
    wxCommandEvent about(wxEVT_MENU, MainFrame::ID_ABOUT);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(about), AboutBoxShown());
    EXPECT_TRUE(frame->IsShown());
}

class SessionGeometry : public testing::Test
{
protected:
    void SetUp() override { UseFreshConfigHome(); }

    static std::string Path() { return SettingsFilePath().utf8_string(); }
    static void Store(const std::string& group5871)
    {
        wxFileName::Mkdir(wxFileName(SettingsFilePath()).GetPath(), wxS_DIR_DEFAULT,
                          wxPATH_MKDIR_FULL);
        std::ofstream(Path(), std::ios::binary) << "[5871]\n" << group5871;
    }

    // The geometry keys as the file holds them, absent ones left out.
    static std::map<std::string, std::string> Geometry()
    {
        std::map<std::string, std::string> keys;
        std::ifstream in(Path());
        std::string line;
        while (std::getline(in, line))
        {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            if (key == "PosX" || key == "PosY" || key == "Width" || key == "Height")
                keys[key] = line.substr(equals + 1);
        }
        return keys;
    }

    static std::map<std::string, std::string> Keys(const wxRect& rect)
    {
        return {{"PosX", std::to_string(rect.x)},
                {"PosY", std::to_string(rect.y)},
                {"Width", std::to_string(rect.width)},
                {"Height", std::to_string(rect.height)}};
    }

    // Presses Exit, as the user would end the session; the window's rectangle just before.
    static wxRect Exit(FrameUnderTest& frame)
    {
        // Let the compositor's configure (and with it the shadow) arrive, as in a real session.
        WaitFor([] { return false; }, 300);
        const wxRect before = frame->GetRect();
        Press(frame, MainFrame::ID_EXIT);
        EXPECT_TRUE(WaitFor([&] { return frame.Gone(); })) << "Exit did not close the window";
        return before;
    }
};

TEST_F(SessionGeometry, ASessionWithoutAResizeStoresBackWhatItLoaded)
{
    struct Row
    {
        const char* what;
        std::string stored;
    };
    const Row rows[] = {
        {"a place and a size", "Width=303\nHeight=328\nPosX=400\nPosY=300\n"},
        {"a size larger than the layout", "Width=420\nHeight=440\nPosX=10\nPosY=20\n"},
        {"the toolkit's no position", "Width=380\nHeight=400\nPosX=-1\nPosY=-1\n"},
        {"the best size", "Width=-1\nHeight=-1\nPosX=40\nPosY=50\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.what) + " under " + Session());
        UseFreshConfigHome();
        Store(row.stored);
        FrameUnderTest frame;
        const wxRect shown = Exit(frame);
        std::map<std::string, std::string> expected;
        if (OnWayland())
        {
            // Exactly as stored: what the toolkit reads back there is the compositor's.
            std::istringstream lines(row.stored);
            std::string line;
            while (std::getline(lines, line))
                expected[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        else
        {
            expected = Keys(shown);
        }
        EXPECT_EQ(expected, Geometry());
    }
}

TEST_F(SessionGeometry, WithNoPositionStoredUnderWaylandExitStoresTheToolkitsNoPosition)
{
    struct Row
    {
        const char* what;
        std::string stored;
        const char* posX; // what Wayland stores
        const char* posY;
    };
    const Row rows[] = {
        {"a size alone", "Width=400\nHeight=420\n", "-1", "-1"},
        {"no number in PosX", "Width=400\nHeight=420\nPosX=abc\nPosY=300\n", "-1", "300"},
        {"PosY alone", "Width=400\nHeight=420\nPosY=77\n", "-1", "77"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.what) + " under " + Session());
        UseFreshConfigHome();
        Store(row.stored);
        wxSize first;
        {
            FrameUnderTest frame;
            first = frame->GetClientSize();
            const wxSize layout = frame->GetMinSize();
            const wxRect shown = Exit(frame);
            const std::map<std::string, std::string> stored = Geometry();
            if (OnWayland())
            {
                // The size was not applied (it needs all four keys): the window had its
                // layout's size, stored as the window was given it.
                EXPECT_EQ(row.posX, stored.at("PosX"));
                EXPECT_EQ(row.posY, stored.at("PosY"));
                EXPECT_EQ(std::to_string(layout.x), stored.at("Width"));
                EXPECT_EQ(std::to_string(layout.y), stored.at("Height"));
            }
            else
            {
                EXPECT_EQ(Keys(shown), stored);
            }
        }
        // With all four keys now, the next start applies the size, and the window comes back
        // as large as it was.
        FrameUnderTest again;
        EXPECT_EQ(first, again->GetClientSize());
    }
}

TEST_F(SessionGeometry, RepeatedSessionsNeitherGrowNorMoveTheWindow)
{
    Store("Threshold=250\n");
    std::vector<std::map<std::string, std::string>> stored;
    std::vector<wxSize> clientSizes;
    for (int session = 0; session < 3; ++session)
    {
        FrameUnderTest frame;
        clientSizes.push_back(frame->GetClientSize());
        Exit(frame);
        stored.push_back(Geometry());
    }
    EXPECT_EQ(clientSizes[0], clientSizes[1]) << Session();
    EXPECT_EQ(clientSizes[0], clientSizes[2]) << Session();
    EXPECT_EQ(stored[0], stored[1]) << Session();
    EXPECT_EQ(stored[0], stored[2]) << Session();
    if (OnWayland())
    {
        EXPECT_EQ("-1", stored[0]["PosX"]);
        EXPECT_EQ("-1", stored[0]["PosY"]);
    }
}

TEST_F(SessionGeometry, AResizeIsStoredByHowMuchTheWindowGrew)
{
    // Above the window's least size in every session: Weston 14 counts GTK's shadow into it
    // (380 x 430 there), and a smaller stored size would grow to it.
    Store("Width=500\nHeight=520\nPosX=400\nPosY=300\n");
    FrameUnderTest frame;
    const wxSize client = frame->GetClientSize();
    frame->SetClientSize(client + wxSize(40, 30));
    ASSERT_TRUE(WaitFor([&] { return frame->GetClientSize() == client + wxSize(40, 30); }))
        << Session() << ": the window was not resized";
    Exit(frame);
    // Under X11 the window is where it was put; under Wayland the stored place is kept.
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"PosX", "400"}, {"PosY", "300"}, {"Width", "540"}, {"Height", "550"}}),
              Geometry())
        << Session();
}

TEST_F(SessionGeometry, TheStoredPositionIsGivenToTheWindowOnlyUnderX11)
{
    // Before it is shown the toolkit tells what the window was asked for: under Wayland, the
    // stored size but not the stored place.
    const auto Built = []
    {
        auto* frame = new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300));
        const wxRect rect = frame->GetRect();
        frame->Destroy();
        PumpEvents();
        return rect;
    };
    const wxRect unstored = Built();
    Store("Width=500\nHeight=520\nPosX=400\nPosY=300\n");
    const wxRect stored = Built();
    EXPECT_EQ(OnWayland() ? unstored.GetPosition() : wxPoint(400, 300), stored.GetPosition())
        << Session();
    EXPECT_EQ(wxSize(500, 520), stored.GetSize()) << Session();
}
} // namespace
