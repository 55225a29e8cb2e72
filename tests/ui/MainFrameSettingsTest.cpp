// What survives an Exit: round trips through a real settings file in a private settings home.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "settings/SettingsStore.h"
#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/OutOfProcess.h"

namespace
{
// A file that cannot be opened reads as an empty string, so a missing settings file and an empty
// one look the same to callers such as Stored().
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Makes the whole chain of parent directories first, then replaces the file's contents. The stream
// is a temporary, so the bytes are flushed and the file is closed before the function returns.
void WriteFile(const std::string& path, const std::string& contents)
{
    wxFileName::Mkdir(wxFileName(wxString::FromUTF8(path)).GetPath(), wxS_DIR_DEFAULT,
                      wxPATH_MKDIR_FULL);
    std::ofstream(path, std::ios::binary) << contents;
}

// Gives each test a private settings home, so that no test sees another's file or the user's own.
// Tests that loop over rows call UseFreshConfigHome() again for every row to start without a file.
class Settings : public testing::Test
{
protected:
    void SetUp() override { m_home = UseFreshConfigHome(); }

    // Asked anew on each call, so that it follows a settings home changed in the middle of a test.
    std::string Path() const { return SettingsFilePath().utf8_string(); }
    // Replaces the whole file: afterwards it holds this one group and nothing that an earlier
    // Store() or Exit wrote.
    void Store(const std::string& group5871) { WriteFile(Path(), "[5871]\n" + group5871); }

    // The keys of the group as the file holds them.
    std::map<std::string, std::string> Stored() const
    {
        // Any line starting with '[' ends the current group, and only the exact header "[5871]"
        // opens ours. Lines are split at their first '=', so a value may contain further ones; a
        // key that occurs twice keeps its last value.
        std::map<std::string, std::string> keys;
        std::istringstream lines(ReadFile(Path()));
        std::string line;
        bool inGroup = false;
        while (std::getline(lines, line))
        {
            if (!line.empty() && line[0] == '[')
                inGroup = line == "[5871]";
            else if (inGroup && line.find('=') != std::string::npos)
                keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        return keys;
    }

    // Sends the button event straight to the frame, then waits, as the window may go only after
    // the handler has returned. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    static void Exit(FrameUnderTest& frame)
    {
        wxCommandEvent exit(wxEVT_BUTTON, 0);
        frame->GetEventHandler()->ProcessEvent(exit);
        ASSERT_TRUE(WaitFor([&] { return frame.Gone(); }));
    }

    // Loads the stored settings again into a window whose selector lists these ports.
    static void LoadWithPorts(const FrameUnderTest& frame, const PortList& ports)
    {
        // The ports have to be in place before the load, since loading selects the stored port
        // among the listed ones and adds none.
        frame.Access().SetPorts(ports);
        frame.Access().LoadSettings();
    }

    // The home made by SetUp(). It does not follow a later call of UseFreshConfigHome(), so such
    // tests use the returned path or Path() for the current one.
    std::string m_home;
};

TEST_F(Settings, FirstStartShowsTheInitialState)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    EXPECT_EQ(wxNOT_FOUND, m.PortCombo()->GetSelection());
    EXPECT_FALSE(m.Sens12g()->GetValue());
    EXPECT_EQ("", m.ThresholdCtrl()->GetValue());
    // With no geometry stored the window opens at the size its layout needs, which is also its
    // least size.
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
    EXPECT_FALSE(wxFileName::FileExists(SettingsFilePath())) << "loading must not write";
}

TEST_F(Settings, ExitStoresEveryKeyAndTheNextStartRestoresThem)
{
    {
        FrameUnderTest frame;
        const MainFrameAccess m = frame.Access();
        m.SetPorts({{"/dev/ttyUSB0", "ftdi_sio"}, {"/dev/ttyUSB1", "cp210x"}});
        m.PortCombo()->SetSelection(1);
        m.Sens12g()->SetValue(true);
        m.ThresholdCtrl()->SetValue("600");
        // Grown from the present size rather than set to fixed numbers, so that the result stays
        // above the layout's least size whatever fonts and theme are in use.
        frame->SetSize(40, 50, frame->GetSize().x + 30, frame->GetSize().y + 20);
        // Lets the move and the resize take effect before Exit reads the window's rectangle.
        PumpEvents();
        Exit(frame);
    }
    std::map<std::string, std::string> keys = Stored();
    EXPECT_EQ("/dev/ttyUSB1", keys["Comport"]);
    EXPECT_EQ("1", keys["Sensitivity"]);
    EXPECT_EQ("600", keys["Threshold"]);
    EXPECT_EQ("40", keys["PosX"]);
    EXPECT_EQ("50", keys["PosY"]);
    // The five keys above plus Width and Height, which are compared with the reopened window
    // below.
    EXPECT_EQ(7u, keys.size());

    FrameUnderTest again;
    const MainFrameAccess m = again.Access();
    // The window already loaded the file when it was built, but without this port list; the second
    // load is what can select the port.
    LoadWithPorts(again, {{"/dev/ttyUSB0", "ftdi_sio"}, {"/dev/ttyUSB1", "cp210x"}});
    EXPECT_EQ(1, m.PortCombo()->GetSelection());
    EXPECT_TRUE(m.Sens12g()->GetValue());
    EXPECT_EQ("600", m.ThresholdCtrl()->GetValue());
    EXPECT_EQ(wxPoint(40, 50), again->GetPosition());
    EXPECT_EQ(std::stoi(keys["Width"]), again->GetSize().x);
    EXPECT_EQ(std::stoi(keys["Height"]), again->GetSize().y);
}

// Matching ignores letter case and takes the first of several equal names. An empty stored name
// selects nothing, even where an item with an empty name is listed.
TEST_F(Settings, TheStoredPortIsMatchedAmongTheListedOnes)
{
    struct Row
    {
        const char* what;
        const char* stored; // null: no key
        PortList ports;
        int selected;
    };
    const Row rows[] = {
        {"listed", "/dev/ttyUSB1", {{"/dev/ttyUSB0", ""}, {"/dev/ttyUSB1", ""}}, 1},
        {"other letter case", "/DEV/TTYusb1", {{"/dev/ttyUSB0", ""}, {"/dev/ttyUSB1", ""}}, 1},
        {"listed twice",
         "/dev/ttyACM0",
         {{"/dev/ttyS0", ""}, {"/dev/ttyACM0", ""}, {"/dev/ttyACM0", ""}},
         1},
        {"no longer listed", "/dev/ttyUSB7", {{"/dev/ttyUSB0", ""}}, wxNOT_FOUND},
        {"stored empty", "", {{"", ""}, {"/dev/ttyUSB0", ""}}, wxNOT_FOUND},
        {"nothing stored", nullptr, {{"/dev/ttyUSB0", ""}}, wxNOT_FOUND},
    };
    for (const Row& row : rows)
    {
        UseFreshConfigHome();
        // For a null row nothing is written at all, so the window starts without a settings file.
        if (row.stored)
            Store(std::string("Comport=") + row.stored + "\n");
        FrameUnderTest frame;
        LoadWithPorts(frame, row.ports);
        wxComboBox* combo = frame.Access().PortCombo();
        EXPECT_EQ(row.selected, combo->GetSelection()) << row.what;
        // An unchanged count shows that a stored name missing from the list was not appended as an
        // item of its own.
        EXPECT_EQ(row.ports.size(), combo->GetCount()) << row.what << ": the stored text was added";
    }
}

TEST_F(Settings, ThePortIsStoredByNameWhatEverItsItemSays)
{
    // Items with descriptions: the stored name, as every earlier version wrote it, selects its
    // annotated item, in any letter case; Exit stores the name alone, which they read back.
    PortList ports = {{"/dev/ttyS0", "serial8250"}, {"/dev/ttyUSB0", "ftdi_sio"}};
    // Only the second port gets a description, so its item text "/dev/ttyUSB0 (FT232R USB UART)"
    // differs from its name. Matching or storing the item text instead of the name would fail
    // below.
    ports[1].details.description = "FT232R USB UART";
    for (const char* stored : {"/dev/ttyUSB0", "/DEV/TTYUSB0"})
    {
        UseFreshConfigHome();
        Store(std::string("Comport=") + stored + "\n");
        FrameUnderTest frame;
        // The tooltip reads the rest of the selected port's details from the table: none here,
        // whatever ports this machine has.
        frame.Access().SetPortTable(m_home + "/no-port-table");
        LoadWithPorts(frame, ports);
        wxComboBox* combo = frame.Access().PortCombo();
        EXPECT_EQ(1, combo->GetSelection()) << stored;
        EXPECT_EQ("/dev/ttyUSB0 (FT232R USB UART)", combo->GetStringSelection().utf8_string());
        EXPECT_EQ("/dev/ttyUSB0\nDescription: FT232R USB UART",
                  combo->GetToolTipText().utf8_string());
        Exit(frame);
        // The second round stored "/DEV/TTYUSB0"; Exit writes the listed port's own spelling, not
        // the one it loaded.
        EXPECT_EQ("/dev/ttyUSB0", Stored()["Comport"]) << stored;
    }

    // A stored item text (name and description) is no port name: nothing is selected.
    UseFreshConfigHome();
    Store("Comport=/dev/ttyUSB0 (FT232R USB UART)\n");
    FrameUnderTest frame;
    LoadWithPorts(frame, ports);
    EXPECT_EQ(wxNOT_FOUND, frame.Access().PortCombo()->GetSelection());
}

// The unlisted name leaves the selector without a selection, and Exit stores that state: the old
// name is not carried over for a device that may be plugged in again later.
TEST_F(Settings, AnUnlistedPortIsOverwrittenWithEmptyTextAtExit)
{
    Store("Comport=/dev/ttyUSB7\n");
    FrameUnderTest frame;
    LoadWithPorts(frame, {{"/dev/ttyUSB0", ""}});
    Exit(frame);
    EXPECT_EQ("", Stored()["Comport"]);
}

TEST_F(Settings, OnlyZeroAndOneChooseASensitivity)
{
    struct Row
    {
        const char* stored;
        bool startWith12g;
        bool expect12g;
    };
    // The rows for 0 and 1 start on the opposite button, so that the load has to change it. The
    // other values must leave the choice alone: -1 is tried from both sides, 2 and abc from 12g.
    const Row rows[] = {{"0", true, false},   {"1", false, true}, {"2", true, true},
                        {"-1", false, false}, {"-1", true, true}, {"abc", true, true}};
    for (const Row& row : rows)
    {
        UseFreshConfigHome();
        Store(std::string("Sensitivity=") + row.stored + "\n");
        FrameUnderTest frame;
        const MainFrameAccess m = frame.Access();
        (row.startWith12g ? m.Sens12g() : m.Sens4g())->SetValue(true);
        // The load done while the window was built came before the button was set, so it could not
        // show whether a value keeps or changes the choice.
        m.LoadSettings();
        EXPECT_EQ(row.expect12g, m.Sens12g()->GetValue()) << "stored " << row.stored;
        EXPECT_EQ(!row.expect12g, m.Sens4g()->GetValue()) << "stored " << row.stored;
    }
}

TEST_F(Settings, TheThresholdTextIsKeptVerbatim)
{
    // Neither text that is no number nor the blanks around 250 may be altered: the field is stored
    // as typed, without being checked or trimmed.
    for (const char* text : {"abc", "600", " 250 ", ""})
    {
        UseFreshConfigHome();
        {
            FrameUnderTest frame;
            frame.Access().ThresholdCtrl()->SetValue(text);
            Exit(frame);
        }
        FrameUnderTest again;
        EXPECT_EQ(text, again.Access().ThresholdCtrl()->GetValue()) << "stored \"" << text << "\"";
    }
}

TEST_F(Settings, StoredTextsComeBackAsWrittenWithNoVariableExpanded)
{
    // Set, so that each text would read back as another if the store expanded it.
    wxSetEnv("TARVEX_TEST_PORT", "/dev/ttyS0");
    for (const char* text : {"$HOME", "${HOME}/x", "$TARVEX_TEST_PORT"})
    {
        UseFreshConfigHome();
        // The text under test is itself the name of the second port. If $TARVEX_TEST_PORT were
        // expanded on loading, it would become /dev/ttyS0 and select item 0 instead of item 1.
        const PortList ports = {{"/dev/ttyS0", ""}, {text, ""}};
        {
            FrameUnderTest frame;
            LoadWithPorts(frame, ports);
            frame.Access().PortCombo()->SetSelection(1);
            frame.Access().ThresholdCtrl()->SetValue(text);
            Exit(frame);
        }
        // Checks the raw file as well as the reopened window, so that a change on writing undone
        // by one on reading would still show.
        EXPECT_EQ(text, Stored()["Threshold"]) << text;
        FrameUnderTest again;
        LoadWithPorts(again, ports);
        EXPECT_EQ(1, again.Access().PortCombo()->GetSelection()) << text;
        EXPECT_EQ(text, again.Access().ThresholdCtrl()->GetValue()) << text;
    }
    // The environment belongs to the whole process, so the variable would otherwise stay set for
    // the tests that run after this one.
    wxUnsetEnv("TARVEX_TEST_PORT");
}

TEST_F(Settings, TheCloseBoxKeepsWhatTheLastExitStored)
{
    Store("Threshold=250\n");
    {
        FrameUnderTest frame;
        frame.Access().ThresholdCtrl()->SetValue("400");
        // Close() goes past the Exit button. The edited 400 is therefore dropped and the file
        // keeps its 250.
        frame->Close();
        ASSERT_TRUE(WaitFor([&] { return frame.Gone(); }));
    }
    FrameUnderTest again;
    EXPECT_EQ("250", again.Access().ThresholdCtrl()->GetValue());
}

TEST_F(Settings, GeometryIsAppliedOnlyWhenAllFourKeysAreThere)
{
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // Built while no settings file exists, this window supplies the size and place that the rows
    // expect whenever stored geometry is refused.
    FrameUnderTest fitted;
    const wxSize fittedSize = fitted->GetSize();
    const wxPoint defaultPosition = fitted->GetPosition();

    struct Row
    {
        const char* what;
        std::string stored;
        wxPoint position;
        wxSize size;
    };
    // Larger than the fitted window in both directions, so that an applied size can be told from a
    // refused one and is not held back by the least size.
    const int w = fittedSize.x + 50, h = fittedSize.y + 40;
    const auto Rect = [](int x, int y, int width, int height)
    {
        return "Width=" + std::to_string(width) + "\nHeight=" + std::to_string(height) +
               "\nPosX=" + std::to_string(x) + "\nPosY=" + std::to_string(y) + "\n";
    };
    const std::string size = "Width=" + std::to_string(w) + "\nHeight=" + std::to_string(h) + "\n";
    // A refused rectangle is refused as a whole: one missing key, one number out of range or a
    // place on no display brings back both the default position and the fitted size. -1 is no
    // refusal but stands for the default of its own coordinate or dimension. GetRight() is the
    // last column inside the screen, so on one 1024 wide at x = 0 the partly visible window starts
    // at 1023 - 20 = 1003 and shows 21 columns. For the overhang, 16 px on both sides make 32 in
    // all and are accepted; 33 are refused.
    const Row rows[] = {
        {"all four", size + "PosX=30\nPosY=60\n", {30, 60}, {w, h}},
        {"three only", size + "PosX=30\n", defaultPosition, fittedSize},
        {"-1 keeps the coordinate", size + "PosX=-1\nPosY=60\n", {defaultPosition.x, 60}, {w, h}},
        {"-1 takes the best size",
         "Width=-1\nHeight=" + std::to_string(h) + "\nPosX=30\nPosY=60\n",
         {30, 60},
         {fittedSize.x, h}},
        {"partly on screen",
         size + "PosX=" + std::to_string(screen.GetRight() - 20) + "\nPosY=60\n",
         {screen.GetRight() - 20, 60},
         {w, h}},
        {"on no display", size + "PosX=" + std::to_string(screen.GetRight() + 500) + "\nPosY=60\n",
         defaultPosition, fittedSize},
        {"above every display", size + "PosX=30\nPosY=" + std::to_string(-h - 100) + "\n",
         defaultPosition, fittedSize},
        {"a height no int can carry",
         "Width=" + std::to_string(w) + "\nHeight=99999999999\nPosX=30\nPosY=60\n", defaultPosition,
         fittedSize},
        {"a position no int can carry", size + "PosX=30\nPosY=-99999999999\n", defaultPosition,
         fittedSize},
        // As Windows stores a maximised window: -4, -4, 1032 x 776 on a 1024 x 768 screen.
        {"a maximised frame over the edges",
         Rect(screen.x - 4, screen.y - 4, screen.width + 8, screen.height + 8),
         {screen.x - 4, screen.y - 4},
         {screen.width + 8, screen.height + 8}},
        {"16 px over every edge",
         Rect(screen.x - 16, screen.y - 16, screen.width + 32, screen.height + 32),
         {screen.x - 16, screen.y - 16},
         {screen.width + 32, screen.height + 32}},
        {"wider than the desktop and its overhang", Rect(screen.x, 60, screen.width + 33, h),
         defaultPosition, fittedSize},
        {"taller than the desktop and its overhang", Rect(30, screen.y, w, screen.height + 33),
         defaultPosition, fittedSize},
        {"far taller than any window",
         "Width=" + std::to_string(w) + "\nHeight=2147483647\nPosX=30\nPosY=60\n", defaultPosition,
         fittedSize},
    };
    for (const Row& row : rows)
    {
        UseFreshConfigHome();
        Store(row.stored);
        // This window opens while the fitted one is still there; both are compared by the
        // rectangle they report, so overlapping does not matter.
        FrameUnderTest frame;
        EXPECT_EQ(row.position, frame->GetPosition()) << row.what;
        EXPECT_EQ(row.size, frame->GetSize()) << row.what;
    }
}

// A window manager on the test's own X server, for the time of one test: only a window manager
// maximises windows.
class WindowManager
{
public:
    WindowManager()
    {
        // The child becomes openbox, or ends with 127 if that cannot be started. The parent does
        // not look at that code: the wait below simply runs out, and the test then finds that its
        // window cannot be maximised.
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it has announced itself on the root window.
        WaitFor(
            []
            {
                // The pipeline's status is that of grep, so 0 means the property on the root
                // window names a window.
                return std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                                   "grep -q 'window id'") == 0;
            });
    }
    ~WindowManager()
    {
        // After a failed fork the value is -1, and kill() with -1 would signal every process the
        // user may signal.
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        // Handles the events that the window manager's departure causes, so that they do not reach
        // the next test's window.
        PumpEvents();
    }

private:
    // The window manager's process, or -1 if the fork failed. The destructor ends it and collects
    // its status, so no zombie remains.
    pid_t m_pid;
};

TEST_F(Settings, AMaximisedWindowIsStoredWithItsRectangleAndReopensUnmaximised)
{
    // Declared before the windows and so destroyed after them: the window manager also runs while
    // the second window opens, which makes "not maximised" there a real result.
    WindowManager manager;
    wxRect maximised;
    {
        FrameUnderTest frame;
        frame->Maximize();
        if (!WaitFor([&] { return frame->IsMaximized(); }, 5000))
            GTEST_SKIP() << "no window manager could be started to maximise the window";
        // The maximised state and the new size can arrive separately. Without this wait the
        // rectangle below could still be the old one.
        WaitFor([&] { return frame->GetSize().x > 1000; }, 2000);
        // Taken before Exit, since the window no longer exists afterwards.
        maximised = frame->GetRect();
        Exit(frame);
    }
    EXPECT_EQ(std::to_string(maximised.width), Stored()["Width"]);
    EXPECT_EQ(std::to_string(maximised.height), Stored()["Height"]);
    FrameUnderTest again;
    PumpEvents();
    EXPECT_FALSE(again->IsMaximized());
    EXPECT_EQ(maximised.GetSize(), again->GetSize());
}

TEST_F(Settings, ACorruptFileStartsWithWhatCanBeReadAndShowsNoBox)
{
    struct Row
    {
        const char* what;
        std::string contents;
        const char* threshold; // what the field shows afterwards
    };
    // The first contents hold zero bytes, so their length of 13 is given explicitly; without it
    // the string would end at once. In the second row "[5871" lacks its bracket and opens no
    // group, so 250 is passed over and the 300 under the proper header counts. The huge value is 1
    // << 20 = 1048576 digits long; its null threshold leaves the field's text unchecked.
    const Row rows[] = {
        {"binary garbage", std::string("\x00\xff\xfe\x01[[[\n\x80\x81=\x00\n", 13), ""},
        {"garbage around good lines", "[5871\nnonsense\nThreshold=250\n[5871]\nThreshold=300\n",
         "300"},
        {"truncated line", "[5871]\nThreshold=25", "25"},
        {"key without =", "[5871]\nComport\nThreshold=7\n", "7"},
        {"= without key", "[5871]\n=320\nThreshold=8\n", "8"},
        {"huge value", "[5871]\nThreshold=" + std::string(1 << 20, '9') + "\nSensitivity=1\n",
         nullptr},
        {"non-numeric geometry", "[5871]\nWidth=wide\nHeight=1\nPosX=1\nPosY=1\nThreshold=1\n",
         "1"},
    };
    for (const Row& row : rows)
    {
        UseFreshConfigHome();
        WriteFile(Path(), row.contents);
        FrameUnderTest frame;
        if (row.threshold)
        {
            EXPECT_EQ(row.threshold, frame.Access().ThresholdCtrl()->GetValue()) << row.what;
        }
        // No row carries four usable geometry keys: "wide" is no number, so the last row falls
        // back to the layout's size although all four keys are there.
        EXPECT_EQ(frame->GetMinSize(), frame->GetSize()) << row.what;
        // The damaged file must not keep the window from closing either; Exit waits until it is
        // gone.
        Exit(frame);
    }
}

TEST_F(Settings, AnUnwritablePlaceClosesNormallyWithoutABox)
{
    // A settings home that is a file, and a settings file that is a directory: neither can be
    // written, whoever runs the test.
    const std::string blocker = m_home + "/not-a-directory";
    // With an ordinary file in the place of the settings home, no directory can be made beneath
    // it. Permission bits would not do, as root may write regardless of them.
    WriteFile(blocker, "x");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    {
        FrameUnderTest frame;
        Exit(frame);
    }
    UseFreshConfigHome();
    // Makes a directory under the settings file's own name, so that the settings home is usable
    // but the file cannot be replaced.
    wxFileName::Mkdir(SettingsFilePath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    FrameUnderTest frame;
    Exit(frame);
    // The failed save must not have removed the directory that was in its way.
    EXPECT_TRUE(wxFileName::DirExists(SettingsFilePath()));
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileWhole)
{
    // 19 bytes, well below the limit of 100 set later, while the new threshold alone takes 300.
    const std::string old = "[5871]\nThreshold=1\n";
    WriteFile(Path(), old);
    FrameUnderTest frame;
    frame.Access().ThresholdCtrl()->SetValue(std::string(300, '2'));

    // Files may not grow past 100 bytes: the new contents cannot be written whole.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so an ordinary user may raise
    // the soft limit again afterwards.
    tiny.rlim_cur = 100;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    frame.Access().SaveSettings();
    // The limit holds for every file the process writes, so it is lifted before the checks, whose
    // output may go to a log file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(old, ReadFile(Path()));
    wxArrayString leftovers;
    wxDir::GetAllFiles(m_home, &leftovers);
    // The one file left is the settings file itself.
    EXPECT_EQ(1u, leftovers.size()) << "a temporary file was left behind";
}

TEST_F(Settings, TheDirectoryIsCreatedWhenMissing)
{
    // Two levels are missing, so making just the last directory would not be enough.
    setenv("XDG_CONFIG_HOME", (m_home + "/deeper/config").c_str(), 1);
    FrameUnderTest frame;
    Exit(frame);
    EXPECT_EQ("[5871]", ReadFile(Path()).substr(0, 6));
}
TEST_F(Settings, AFullDiskKeepsTheOldFile)
{
    // A tiny file system of its own, mounted in a mount namespace of a child's own, so that
    // the host never sees it. Forked, as the namespace can only be had by a single thread.
    const std::string mountPoint = m_home + "/tiny";
    ASSERT_TRUE(wxFileName::Mkdir(mountPoint));
    int report[2];
    // One pipe carries both finish()'s text and, once standard error is redirected, the store's
    // own message. Close-on-exec keeps its ends out of any program started meanwhile.
    ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Ends the child with _exit(), so that it neither returns into the test runner nor runs
        // the exit handlers and flushes the buffers copied from the parent. Code 77 means the
        // machine cannot run the test, 1 a failed check and 0 success.
        const auto finish = [&](int code, const std::string& text)
        {
            const ssize_t ignored = ::write(report[1], text.data(), text.size());
            static_cast<void>(ignored);
            ::_exit(code);
        };
        // Usually needs privileges, so a refusal here or at the mounts below counts as a skip and
        // not as a failure.
        if (::unshare(CLONE_NEWNS) != 0)
            finish(77, std::string("no mount namespace of its own: ") + std::strerror(errno));
        // A new namespace copies the mounts together with their sharing. Unless they are made
        // private, recursively from the root, the mount below could spread back to the host.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            finish(77, std::string("cannot make its mounts private: ") + std::strerror(errno));
        // With pages of 4 KiB this is room for two: the small settings file takes one and the
        // filler the other, which leaves nothing for a new copy of the settings.
        if (::mount("tarvex-test", mountPoint.c_str(), "tmpfs", 0, "size=8k") != 0)
            finish(77, std::string("cannot mount a small file system: ") + std::strerror(errno));
        setenv("XDG_CONFIG_HOME", mountPoint.c_str(), 1);
        const std::string old = "[5871]\nThreshold=1\n";
        // Written before the filler, while there is still room, so that the old file is whole.
        WriteFile(SettingsFilePath().utf8_string(), old);
        // The write of 64 KiB is meant to fail partway; what did fit uses up the remaining space.
        WriteFile(mountPoint + "/filler", std::string(std::size_t{64} * 1024, 'x')); // fills it
        ::dup2(report[1], STDERR_FILENO);
        {
            // The braces destroy the store before the checks, so that anything it does on its way
            // out is covered too.
            SettingsStore settings;
            if (!settings.Store().Write("Threshold", wxString(std::string(3000, '2'))))
                finish(1, "\nthe store took no value");
            settings.Commit();
        }
        wxArrayString files;
        wxDir::GetAllFiles(mountPoint, &files);
        if (ReadFile(SettingsFilePath().utf8_string()) != old)
            finish(1, "\nthe old file was changed");
        // The settings file and the filler are expected; a third entry would be a leftover of the
        // save.
        if (files.size() != 2)
            finish(1, "\na temporary file was left behind");
        finish(0, "");
    }
    ::close(report[1]);
    // The wait is limited so that a save that hangs fails the test instead of stopping the whole
    // run; an empty result means the time ran out.
    const std::optional<int> status = WaitForExit(child, std::chrono::seconds(60));
    // The read can end only because the parent has closed its own write end above and the child's
    // copies go with the child.
    const std::string said = ReadToEnd(report[0]);
    ::close(report[0]);

    if (!status)
        FAIL() << "the save did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << said;
    if (WEXITSTATUS(*status) == 77)
        GTEST_SKIP() << said;
    EXPECT_EQ(0, WEXITSTATUS(*status)) << said;
    // Compares from the message on, leaving out the program name and path before it. As the
    // comparison runs to the end of the text, it also shows that nothing was written after the
    // message.
    EXPECT_EQ(": settings not saved: No space left on device\n",
              said.substr(said.find(": settings not saved:")))
        << said;
}

// ---- the file as the user keeps it: mode, links, leftovers ----------------------------------

// The lines of ours that a call wrote to standard error.
std::vector<std::string> OurLinesOnStandardError(const std::function<void()>& code)
{
    // Captures whatever the process writes to standard error, toolkit warnings included; the
    // prefix test below sorts those out. Captures cannot be nested, so the code passed in must not
    // start one.
    testing::internal::CaptureStderr();
    code();
    std::istringstream written(testing::internal::GetCapturedStderr());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(written, line))
    {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("tarvex-programmer:", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// stat() follows links, so for a link this is the target's mode. The structure starts zeroed, so a
// path that cannot be read gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
    return info.st_mode & 07777;
}

// Runs code under this umask, then restores the previous one.
void WithUmask(mode_t mask, const std::function<void()>& code)
{
    const mode_t previous = ::umask(mask);
    code();
    ::umask(previous);
}

// The names in a directory, links and leftovers included.
std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare the whole list at
    // once.
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsAsKept : public Settings
{
protected:
    // An Exit with this threshold; the lines of ours it wrote to standard error.
    std::vector<std::string> ExitWithThreshold(const std::string& threshold)
    {
        // The window is built, closed and destroyed inside the capture, so messages from loading
        // are collected as well as those from saving.
        return OurLinesOnStandardError(
            [&]
            {
                FrameUnderTest frame;
                frame.Access().ThresholdCtrl()->SetValue(threshold);
                Exit(frame);
            });
    }
};

TEST_F(SettingsAsKept, TheFilesPermissionBitsAreKeptAndANewFileFollowsTheUmask)
{
    struct Row
    {
        const char* what;
        mode_t existing; // 0: no file yet
        mode_t umask;
        mode_t expected;
    };
    // An existing file keeps its mode even where the umask is stricter: 0644 under 077 stays 0644,
    // while applying the mask would give 0600. A new file starts from 0666, which gives 0644 under
    // 022 and 0600 under 077.
    const Row rows[] = {
        {"0644 kept", 0644, 077, 0644},        {"0640 kept", 0640, 022, 0640},
        {"0600 kept", 0600, 022, 0600},        {"0664 kept", 0664, 077, 0664},
        {"new file, umask 022", 0, 022, 0644}, {"new file, umask 077", 0, 077, 0600},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        UseFreshConfigHome();
        if (row.existing != 0)
        {
            Store("Threshold=1\n");
            // chmod() is not subject to the umask, so the row's mode is set exactly.
            ASSERT_EQ(0, ::chmod(Path().c_str(), row.existing));
        }
        std::vector<std::string> said;
        WithUmask(row.umask, [&] { said = ExitWithThreshold("42"); });
        EXPECT_EQ("42", Stored()["Threshold"]);
        EXPECT_EQ(row.expected, ModeOf(Path())) << std::oct << "mode 0" << ModeOf(Path());
        // The streamed text is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(said.empty()) << said.front();
    }
}

TEST_F(SettingsAsKept, ALinkedFileStaysALinkAndItsTargetIsReplaced)
{
    struct Row
    {
        const char* what;
        // The links from the settings file's place on, each as the link's text; the last
        // leads to repo/settings.conf.
        std::vector<std::string> links;
    };
    const Row rows[] = {
        {"absolute link", {"@/repo/settings.conf"}},
        {"relative link", {"../repo/settings.conf"}},
        {"chain of two", {"@/config-2/second.conf", "@/repo/settings.conf"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string base = UseFreshConfigHome();
        // Puts the settings home one level down, beside repo and config-2, so that
        // "../repo/settings.conf" leads from the link's directory to the target.
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        for (const char* dir : {"/config", "/config-2", "/repo"})
            ASSERT_TRUE(wxFileName::Mkdir(base + dir));
        const std::string target = base + "/repo/settings.conf";
        WriteFile(target, "[5871]\nThreshold=1\n");
        ASSERT_EQ(0, ::chmod(target.c_str(), 0644));

        // Each link's text, with @ standing for the base directory.
        std::vector<std::string> texts;
        // The path where the next link is made. In the chain it is first the settings file's
        // place, then config-2/second.conf, the place the first link leads to. Only the last link
        // may be relative, because a link's text is used here as a path for the following one.
        std::string at = Path();
        for (std::size_t i = 0; i < row.links.size(); ++i)
        {
            std::string text = row.links[i];
            if (text[0] == '@')
                text.replace(0, 1, base);
            ASSERT_EQ(0, ::symlink(text.c_str(), at.c_str())) << at;
            texts.push_back(text);
            if (i + 1 < row.links.size())
                at = text;
        }

        const std::vector<std::string> said = ExitWithThreshold("77");
        EXPECT_TRUE(said.empty()) << said.front();
        // Reads the target directly, not through the link, so a save that had replaced the link by
        // a file of its own would show here.
        EXPECT_NE(std::string::npos, ReadFile(target).find("Threshold=77")) << ReadFile(target);
        EXPECT_EQ(0644u, ModeOf(target));
        at = Path();
        for (const std::string& text : texts)
        {
            char buffer[4096] = {};
            // readlink() fails on an ordinary file, which is how a replaced link is noticed. It
            // writes no terminating zero; the zeroed buffer, with one byte held back, supplies it.
            ASSERT_GT(::readlink(at.c_str(), buffer, sizeof buffer - 1), 0) << at << " is no link";
            EXPECT_EQ(text, buffer);
            at = text;
        }
        // Neither the target's directory nor the link's may hold a temporary file after the save.
        EXPECT_EQ(std::vector<std::string>{"settings.conf"}, Entries(base + "/repo"));
        EXPECT_EQ(std::vector<std::string>{"Tarvex Controls.conf"}, Entries(base + "/config"));
    }
}

TEST_F(SettingsAsKept, ALinkLeadingNowhereIsLeftAsItIsAndTheReasonGoesToStandardError)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name in the home, its text
        const char* reason;
    };
    // All names are relative to the home itself. The first link fails because its target is
    // missing; the other two never reach a file, and following them ends in the system's error for
    // too many links.
    const Row rows[] = {
        {"dangling", {{"Tarvex Controls.conf", "repo/missing.conf"}}, "No such file or directory"},
        {"loop of two",
         {{"Tarvex Controls.conf", "other.conf"}, {"other.conf", "Tarvex Controls.conf"}},
         "Too many levels of symbolic links"},
        {"link to itself",
         {{"Tarvex Controls.conf", "Tarvex Controls.conf"}},
         "Too many levels of symbolic links"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string home = UseFreshConfigHome();
        const auto InHome = [&](const std::string& name)
        {
            return (std::filesystem::path(home) / name).string();
        };
        for (const auto& [name, text] : row.links)
            ASSERT_EQ(0, ::symlink(text.c_str(), InHome(name).c_str()));
        // Taken after the links are made, so that the later comparison covers exactly what the
        // save could have added or removed.
        const std::vector<std::string> before = Entries(home);

        const std::vector<std::string> said = ExitWithThreshold("5");
        // An ASSERT, because said[0] is read next and must exist.
        ASSERT_EQ(1u, said.size());
        EXPECT_EQ("tarvex-programmer: " + Path() +
                      ": settings not saved: cannot follow the link: " + row.reason,
                  said[0]);
        EXPECT_EQ(before, Entries(home)) << "nothing made, nothing replaced";
        for (const auto& [name, text] : row.links)
        {
            char buffer[4096] = {};
            EXPECT_GT(::readlink(InHome(name).c_str(), buffer, sizeof buffer - 1), 0);
            EXPECT_EQ(text, buffer);
        }
    }
}

TEST_F(SettingsAsKept, ATemporaryFileLeftByACrashIsReplacedNotAccumulated)
{
    // Both cases count: with an old file the save replaces two files, without one the leftover is
    // all there is.
    for (const bool hadFile : {true, false})
    {
        SCOPED_TRACE(hadFile ? "beside the old file" : "before the first save");
        const std::string home = UseFreshConfigHome();
        if (hadFile)
            Store("Threshold=1\n");
        // What a save killed between writing and renaming leaves behind.
        WriteFile(Path() + ".tmp", "[5871]\nThresh");
        // A mode unlike the expected 0644, so that writing into the leftover instead of making a
        // new file would show in the result.
        ASSERT_EQ(0, ::chmod((Path() + ".tmp").c_str(), 0600));

        std::vector<std::string> said;
        WithUmask(022, [&] { said = ExitWithThreshold("9"); });
        EXPECT_TRUE(said.empty()) << said.front();
        EXPECT_EQ("9", Stored()["Threshold"]);
        EXPECT_EQ(0644u, ModeOf(Path())) << "the leftover's mode is not taken over";
        EXPECT_EQ(std::vector<std::string>{"Tarvex Controls.conf"}, Entries(home));

        // Saves after it leave nothing either.
        ExitWithThreshold("10");
        EXPECT_EQ(std::vector<std::string>{"Tarvex Controls.conf"}, Entries(home));
    }
}

// Locking is a help and not a condition for saving: when the lock call fails with ENOLCK, the
// settings are still written and a single line reports it.
TEST_F(SettingsAsKept, AHomeWithoutLocksKeepsTheSettingsAndSaysSoInOneLine)
{
    // As on a network home that has no locks: no local file system refuses flock so.
    const SettingsLockCall previous = SetSettingsLockCall(
        [](int, int)
        {
            errno = ENOLCK;
            return -1;
        });
    const std::vector<std::string> said = ExitWithThreshold("64");
    // The replacement holds for the whole process, so it is taken back before any check is made.
    SetSettingsLockCall(previous);
    EXPECT_EQ("64", Stored()["Threshold"]);
    EXPECT_EQ(std::vector<std::string>{"tarvex-programmer: " + Path() +
                                       ": settings saved without a lock: No locks available"},
              said);
}

TEST_F(Settings, ExitTwiceQuicklyStoresOnceAndClosesOnce)
{
    FrameUnderTest frame;
    wxTextCtrl* threshold = frame.Access().ThresholdCtrl();
    threshold->SetValue("321");
    int closes = 0;
    // Counts the close events and passes them on. Without Skip() the frame's own handling would
    // not run and the window would stay open.
    frame->Bind(wxEVT_CLOSE_WINDOW,
                [&closes](wxCloseEvent& event)
                {
                    ++closes;
                    event.Skip();
                });
    wxEvtHandler* handler = frame->GetEventHandler();
    // The three queued steps run in order once WaitFor() handles events: Exit, the change to 999,
    // Exit again. A second save would therefore store 999 instead of 321. The queue takes
    // ownership of the events, hence the plain new.
    handler->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, 0));
    // Between the two: a change that only a second save would store.
    handler->CallAfter([threshold] { threshold->SetValue("999"); });
    handler->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, 0));
    ASSERT_TRUE(WaitFor([&] { return frame.Gone(); }));
    // Handles what is still pending after the window has gone, so that a late second close would
    // be counted too.
    PumpEvents();
    EXPECT_EQ("321", Stored()["Threshold"]);
    EXPECT_EQ(1, closes);
}
} // namespace
