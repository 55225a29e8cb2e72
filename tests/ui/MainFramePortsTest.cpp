// The port selector follows a table of ports that changes while the window is open: a port
// plugged in after start, the chosen port moving or going, the table emptied or gone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include <wx/app.h>
#include <wx/uiaction.h>

#include "FakePortTable.h"
#include "settings/SettingsStore.h"
#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/PortPrinting.h"
#include "support/PtyDevice.h"

namespace
{
namespace fs = std::filesystem;

const char* const kCaption = "Tarvex - 5871 Error";
const long kStyle = wxOK | wxICON_ERROR;
const char* const kNoPortMessage = "Please select a comport before programming.";

std::vector<std::string> Items(const wxComboBox* combo)
{
    std::vector<std::string> items;
    items.reserve(combo->GetCount());
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        items.push_back(combo->GetString(i).utf8_string());
    return items;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Adds a port that the list shows before /dev/stdin, so that it moves down the list: the list is
// in name order, and the Bluetooth port rfcomm0 comes first.
std::string AddPortBeforeStdin(FakePortTable& table)
{
    std::string added = "rfcomm0";
    table.AddPort(added, "rfcomm");
    return added;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// What the libraries under the toolkit write to standard error while it lives: GTK's criticals
// and warnings, and pixman's complaints about what it was asked to draw, go there.
class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = dup(2);
        if (m_file)
            dup2(fileno(m_file), 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        if (m_file)
            std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Complaints() const
    {
        std::fflush(stderr);
        if (!m_file)
            return "cannot capture standard error";
        std::string text;
        if (std::fseek(m_file, 0, SEEK_SET) != 0)
            return "cannot read standard error back";
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, m_file))
        {
            const std::string line = buffer;
            if (line.find("BUG") != std::string::npos ||
                line.find("CRITICAL") != std::string::npos ||
                line.find("WARNING") != std::string::npos ||
                line.find("pixman") != std::string::npos)
                text += line;
        }
        return text;
    }

private:
    std::FILE* m_file;
    int m_saved;
};

class PortRefresh : public testing::Test
{
protected:
    void SetUp() override
    {
        UseFreshConfigHome();
        m_table.AddPort("ttyUSB0", "ftdi_sio");
        m_frame = std::make_unique<FrameUnderTest>();
        Access().StartOnPortTable(m_table.Root());
    }

    MainFrameAccess Access() const { return m_frame->Access(); }
    wxComboBox* Combo() const { return Access().PortCombo(); }

    // Waits for the selector's list to open after real input, which must make it open.
    void WaitForList(const std::function<void()>& input) const
    {
        bool open = false;
        const auto opened = [&](wxCommandEvent& event)
        {
            open = true;
            event.Skip();
        };
        Combo()->Bind(wxEVT_COMBOBOX_DROPDOWN, opened);
        input();
        const bool seen = WaitFor([&] { return open; });
        Combo()->Unbind(wxEVT_COMBOBOX_DROPDOWN, opened);
        ASSERT_TRUE(seen) << "the list did not open (is XTEST available?)";
        PumpEvents();
    }
    // A real click on the selector's arrow.
    void ClickArrow() const
    {
        wxUIActionSimulator mouse;
        const wxRect arrow = Combo()->GetScreenRect();
        mouse.MouseMove(wxPoint(arrow.GetRight() - 8, arrow.y + arrow.height / 2));
        PumpEvents();
        WaitForList([&] { mouse.MouseClick(); });
    }
    // Closes the open list without choosing.
    void CloseList() const
    {
        wxUIActionSimulator keyboard;
        bool closed = false;
        const auto close = [&](wxCommandEvent& event)
        {
            closed = true;
            event.Skip();
        };
        Combo()->Bind(wxEVT_COMBOBOX_CLOSEUP, close);
        keyboard.Char(WXK_ESCAPE);
        const bool seen = WaitFor([&] { return closed; });
        Combo()->Unbind(wxEVT_COMBOBOX_CLOSEUP, close);
        ASSERT_TRUE(seen) << "the list did not close";
    }
    // Moves the keyboard focus to the selector, from the "Program" button.
    void FocusSelector() const
    {
        Access().ProgramButton()->SetFocus();
        PumpEvents();
        bool focused = false;
        const auto focus = [&](wxFocusEvent& event)
        {
            focused = true;
            event.Skip();
        };
        Combo()->Bind(wxEVT_SET_FOCUS, focus);
        Combo()->SetFocus();
        const bool seen = WaitFor([&] { return focused; });
        Combo()->Unbind(wxEVT_SET_FOCUS, focus);
        ASSERT_TRUE(seen) << "the selector did not get the focus";
    }
    void Select(const std::string& port) const
    {
        const MainFrameAccess access = Access();
        const PortList& names = access.PortNames();
        const auto found = std::find_if(names.begin(), names.end(),
                                        [&](const PortEntry& e) { return e.name == port; });
        ASSERT_NE(found, names.end()) << port << " is not listed";
        Combo()->SetSelection(static_cast<int>(found - names.begin()));
    }
    std::string Selected() const { return Combo()->GetStringSelection().utf8_string(); }
    int IndexOf(const std::string& port) const
    {
        const std::vector<std::string> items = Items(Combo());
        const auto found = std::find(items.begin(), items.end(), port);
        return found == items.end() ? wxNOT_FOUND : static_cast<int>(found - items.begin());
    }

    // What any refresh must leave: the list as a fresh listing gives it, item i naming entry i.
    void ExpectListFollowsTable() const { ExpectListFollows(m_table); }
    void ExpectListFollows(const FakePortTable& table) const
    {
        PortList fresh;
        ListSerialPorts(fresh, table.Root());
        DescribePortItems(fresh, table.Root());
        const MainFrameAccess access = Access();
        EXPECT_EQ(fresh, access.PortNames());
        std::vector<std::string> names;
        for (const PortEntry& entry : access.PortNames())
            names.push_back(entry.name);
        EXPECT_EQ(names, Items(Combo()));
    }
    void Press(int id) const
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        (*m_frame)->GetEventHandler()->ProcessEvent(click);
    }

    FakePortTable m_table;
    std::unique_ptr<FrameUnderTest> m_frame;
};

// By real input, because what GTK does with a list that changes as it opens is the point: the
// open list shows the new port and it can be chosen from there.
TEST_F(PortRefresh, APortPluggedInAfterStartAppearsWhenTheUserTurnsToTheSelector)
{
    struct Way
    {
        const char* what;
        std::function<void()> beforePlugging;
        std::function<void()> turnToSelector;
        bool listOpen;
    };
    wxUIActionSimulator keyboard;
    const Way ways[] = {
        {"a click on the arrow", [] {}, [this] { ClickArrow(); }, true},
        {"Alt+Down on the selector", [this] { FocusSelector(); },
         [&] { WaitForList([&] { keyboard.Char(WXK_DOWN, wxMOD_ALT); }); }, true},
        {"the selector gaining the focus", [] {}, [this] { FocusSelector(); }, false},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.what);
        m_table.Remove("ttyACM0");
        Access().StartOnPortTable(m_table.Root());
        Access().ProgramButton()->SetFocus();
        way.beforePlugging();
        m_table.AddPort("ttyACM0", "cdc_acm");

        // Nothing watches the table meanwhile.
        PumpEvents();
        ASSERT_EQ(std::vector<std::string>{"/dev/ttyUSB0"}, Items(Combo()));

        StderrCapture output;
        way.turnToSelector();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Sorted({"/dev/ttyACM0", "/dev/ttyUSB0"}), Sorted(Items(Combo())));
        ExpectListFollowsTable();
        if (way.listOpen)
        {
            // Home, then down to the new port, then Return chooses it.
            keyboard.Char(WXK_HOME);
            for (int i = 0; i < IndexOf("/dev/ttyACM0"); ++i)
                keyboard.Char(WXK_DOWN);
            keyboard.Char(WXK_RETURN);
            EXPECT_TRUE(WaitFor([&] { return Selected() == "/dev/ttyACM0"; }))
                << "the new port could not be chosen from the open list";
        }
        EXPECT_EQ("", output.Complaints());
    }
}

TEST_F(PortRefresh, AnotherAdapterOnTheSameNameUpdatesItsItemButNeverTheWindowsSize)
{
    const auto plug = [this](const std::string& product, const std::string& serial)
    {
        m_table.SetDeviceAttribute("usb1/1-1", "idVendor", "0403\n");
        m_table.SetDeviceAttribute("usb1/1-1", "idProduct", "6001\n");
        m_table.SetDeviceAttribute("usb1/1-1", "product", product + "\n");
        m_table.SetDeviceAttribute("usb1/1-1", "serial", serial + "\n");
    };
    plug("USB UART", "A1");
    m_table.AddPort("ttyUSB3", "ftdi_sio", "usb1/1-1/1-1:1.0/ttyUSB3");
    Access().StartOnPortTable(m_table.Root());
    EXPECT_EQ("2 ports listed; choose the one the sensor is on.",
              Combo()->GetToolTipText().utf8_string());

    // Chosen as the user chooses: the tooltip follows.
    Select("/dev/ttyUSB3");
    wxCommandEvent chosen(wxEVT_COMBOBOX, Combo()->GetId());
    chosen.SetEventObject(Combo());
    chosen.SetInt(Combo()->GetSelection());
    Combo()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ("/dev/ttyUSB3 (USB UART)", Selected());
    EXPECT_EQ("/dev/ttyUSB3\nDescription: USB UART\nUSB vendor:product: 0403:6001\n"
              "Serial number: A1\nLocation: 1-1\nDriver: ftdi_sio",
              Combo()->GetToolTipText().utf8_string());
    PumpEvents();
    const wxSize frameSize = (*m_frame)->GetSize();
    const wxSize comboSize = Combo()->GetSize();

    // Only what the items do not show: the items stay, the tooltip follows.
    plug("USB UART", "B2");
    EXPECT_FALSE(Access().RefreshPortSelector());
    EXPECT_NE(std::string::npos, Combo()->GetToolTipText().utf8_string().find("Serial number: B2"));

    // Another adapter with a far longer name on the same port name.
    plug("Programming Cable for Sensors", "C3");
    EXPECT_TRUE(Access().RefreshPortSelector());
    EXPECT_EQ("/dev/ttyUSB3 (Programming Cable for Sensors)", Selected());
    EXPECT_EQ(2u, Combo()->GetCount());
    EXPECT_NE(std::string::npos,
              Combo()->GetToolTipText().utf8_string().find("Description: Programming Cable"));
    PumpEvents();
    EXPECT_EQ(frameSize, (*m_frame)->GetSize()) << "a refresh resized the window";
    EXPECT_EQ(comboSize, Combo()->GetSize()) << "a refresh resized the selector";

    // Unchanged: the selector is left alone.
    EXPECT_FALSE(Access().RefreshPortSelector());
}

TEST_F(PortRefresh, TheSelectionFollowsItsPortByNameOrIsCleared)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> ports; // entries besides ttyUSB0
        const char* selected;           // before the change; empty for none
        std::function<void(FakePortTable&)> change;
        std::vector<std::string> items; // in any order
        const char* stillSelected;      // empty for none
    };
    const Case cases[] = {
        {"another port plugged in",
         {},
         "/dev/ttyUSB0",
         [](FakePortTable& t) { t.AddPort("ttyACM0", "cdc_acm"); },
         {"/dev/ttyACM0", "/dev/ttyUSB0"},
         "/dev/ttyUSB0"},
        {"another port unplugged",
         {"ttyACM0"},
         "/dev/ttyACM0",
         [](FakePortTable& t) { t.Remove("ttyUSB0"); },
         {"/dev/ttyACM0"},
         "/dev/ttyACM0"},
        {"its port unplugged",
         {"ttyACM0"},
         "/dev/ttyUSB0",
         [](FakePortTable& t) { t.Remove("ttyUSB0"); },
         {"/dev/ttyACM0"},
         ""},
        // Names on Linux are paths, and paths differ by case.
        {"its port replaced by one named in other case",
         {},
         "/dev/ttyUSB0",
         [](FakePortTable& t) { t.Remove("ttyUSB0").AddPort("ttyusb0", "ftdi_sio"); },
         {"/dev/ttyusb0"},
         ""},
        {"the table emptied: the fallback names",
         {},
         "/dev/ttyUSB0",
         [](FakePortTable& t) { t.Remove("ttyUSB0").AddVirtual("tty0"); },
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"},
         ""},
        {"the table gone: nothing to choose",
         {},
         "/dev/ttyUSB0",
         [](const FakePortTable& t) { fs::remove_all(t.Root()); },
         {},
         ""},
        {"ports coming and going on both sides of it",
         {"ttyACM0", "ttyACM1", "ttyACM2"},
         "/dev/ttyACM1",
         [](FakePortTable& t)
         {
             t.Remove("ttyUSB0").Remove("ttyACM2");
             t.AddPort("ttyUSB5", "ftdi_sio").AddPort("ttyUSB6", "ftdi_sio");
         },
         {"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB5", "/dev/ttyUSB6"},
         "/dev/ttyACM1"},
        {"nothing selected and a port plugged in",
         {},
         "",
         [](FakePortTable& t) { t.AddPort("ttyACM0", "cdc_acm"); },
         {"/dev/ttyACM0", "/dev/ttyUSB0"},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakePortTable table;
        table.AddPort("ttyUSB0", "ftdi_sio");
        for (const std::string& port : c.ports)
            table.AddPort(port, "cdc_acm");
        Access().StartOnPortTable(table.Root());
        if (*c.selected)
            Select(c.selected);

        c.change(table);
        FocusSelector();
        EXPECT_EQ(Sorted(c.items), Sorted(Items(Combo())));
        EXPECT_EQ(c.stillSelected, Selected());
        EXPECT_EQ(c.stillSelected, Combo()->GetValue().utf8_string()) << "the text shown";
        if (!*c.stillSelected)
        {
            EXPECT_EQ(wxNOT_FOUND, Combo()->GetSelection());
        }
        ExpectListFollows(table);
    }
}

TEST_F(PortRefresh, AGoneSelectionIsAnsweredAsNoPortAndStoredEmpty)
{
    Select("/dev/ttyUSB0");
    m_table.Remove("ttyUSB0").AddPort("ttyACM0", "cdc_acm");
    FocusSelector();
    ASSERT_EQ(wxNOT_FOUND, Combo()->GetSelection());

    Access().ThresholdCtrl()->SetValue("250");
    wxTEST_DIALOG(Press(MainFrame::ID_PROGRAM), ExpectMessage(kNoPortMessage, kCaption, kStyle));
    wxTEST_DIALOG(Press(MainFrame::ID_ZERO), ExpectMessage(kNoPortMessage, kCaption, kStyle));
    EXPECT_EQ("Opening port...Failed!", Access().StatusBar()->GetStatusText(0).utf8_string());

    Press(MainFrame::ID_EXIT);
    ASSERT_TRUE(WaitFor([&] { return m_frame->Gone(); }));
    EXPECT_NE(std::string::npos, ReadFile(SettingsFilePath().utf8_string()).find("Comport=\n"));
}

// Items of ports that stayed are left alone: a mark put on an item (its client data) lasts
// exactly as long as the item.
TEST_F(PortRefresh, OnlyWhatChangedInTheTableChangesInTheSelector)
{
    m_table.AddPort("ttyACM0", "cdc_acm");
    Access().StartOnPortTable(m_table.Root());
    Select("/dev/ttyACM0");
    std::map<std::string, int> marks = {{"/dev/ttyUSB0", 0}, {"/dev/ttyACM0", 0}};
    for (auto& [port, mark] : marks)
        Combo()->SetClientData(static_cast<unsigned>(IndexOf(port)), &mark);
    const auto marked = [&](const std::string& port)
    {
        const int index = IndexOf(port);
        return index != wxNOT_FOUND && Combo()->HasClientUntypedData() &&
               Combo()->GetClientData(static_cast<unsigned>(index)) == &marks[port];
    };

    ClickArrow();
    CloseList();
    FocusSelector();
    EXPECT_TRUE(marked("/dev/ttyUSB0") && marked("/dev/ttyACM0"))
        << "the items were rebuilt for an unchanged table";
    EXPECT_EQ("/dev/ttyACM0", Selected());

    // Another adapter behind the same name: the list learns its driver, the items stay.
    m_table.Remove("ttyACM0").AddPort("ttyACM0", "pl2303", "pl2303-adapter");
    FocusSelector();
    EXPECT_TRUE(marked("/dev/ttyUSB0") && marked("/dev/ttyACM0"))
        << "the items were rebuilt when only a device name changed";
    EXPECT_EQ("/dev/ttyACM0", Selected());
    ExpectListFollowsTable();

    // Unplugged and plugged in again: the other port's item goes and comes back new.
    m_table.Remove("ttyUSB0");
    FocusSelector();
    EXPECT_EQ(std::vector<std::string>{"/dev/ttyACM0"}, Items(Combo()));
    EXPECT_TRUE(marked("/dev/ttyACM0")) << "the remaining item was rebuilt";
    m_table.AddPort("ttyUSB0", "ftdi_sio");
    FocusSelector();
    EXPECT_TRUE(marked("/dev/ttyACM0")) << "the remaining item was rebuilt";
    EXPECT_FALSE(marked("/dev/ttyUSB0"));
    EXPECT_EQ("/dev/ttyACM0", Selected());
    ExpectListFollowsTable();
}

// Descriptor 0 made the pseudo-terminal, for the length of a test: the table can only name
// nodes under /dev, and /dev/stdin leads to this process's descriptor 0.
class PortOnStdin
{
public:
    explicit PortOnStdin(const std::string& slave)
        : m_saved(dup(0)), m_port(open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (m_saved >= 0 && m_port >= 0)
            dup2(m_port, 0);
    }
    ~PortOnStdin()
    {
        if (m_saved >= 0)
        {
            dup2(m_saved, 0);
            close(m_saved);
        }
        if (m_port >= 0)
            close(m_port);
    }
    PortOnStdin(const PortOnStdin&) = delete;
    PortOnStdin& operator=(const PortOnStdin&) = delete;

    // Whether opening /dev/stdin now opens the pseudo-terminal.
    bool Reachable() const
    {
        struct stat node, port;
        return m_port >= 0 && stat("/dev/stdin", &node) == 0 && fstat(m_port, &port) == 0 &&
               node.st_rdev == port.st_rdev && S_ISCHR(node.st_mode);
    }

private:
    int m_saved;
    int m_port;
};

TEST_F(PortRefresh, ProgramOpensTheSelectedPortWhereverTheListMovesIt)
{
    PtyDevice device;
    PortOnStdin port(device.SlavePath());
    if (!port.Reachable())
        GTEST_SKIP() << "/dev/stdin does not lead to descriptor 0 here (no /proc, or a /dev "
                        "without the link)";

    m_table.AddPort("stdin", "cdc_acm");
    Access().StartOnPortTable(m_table.Root());
    Select("/dev/stdin");
    const int before = Combo()->GetSelection();
    Access().ThresholdCtrl()->SetValue("250");
    Access().Sens12g()->SetValue(true);

    const std::string added = AddPortBeforeStdin(m_table);
    FocusSelector();
    ASSERT_EQ("/dev/stdin", Selected());
    EXPECT_EQ(before + 1, Combo()->GetSelection());
    EXPECT_EQ(0u, device.ReceivedCount()) << "a refresh wrote to a port";
    Press(MainFrame::ID_PROGRAM);
    ASSERT_TRUE(device.WaitForReceived(5));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01}), device.ReceivedBytes());

    // Unplugged again: the port moves back up and Program still finds it.
    m_table.Remove(added);
    FocusSelector();
    ASSERT_EQ("/dev/stdin", Selected());
    EXPECT_EQ(before, Combo()->GetSelection());
    Press(MainFrame::ID_ZERO);
    ASSERT_TRUE(device.WaitForReceived(7));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x01, 0x40, 0xA7}),
              device.ReceivedBytes());
}
} // namespace
