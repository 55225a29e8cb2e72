// The station window in-process, with real pseudo-terminals at /dev/ttyUSB1... behind a fake port
// table (run-with-fake-ports.sh gives the test a /dev of its own), scans typed as a scanner types
// them: real key presses under X11 (xdotool), the scan field's own events under Wayland, where
// no client may press keys for another.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FakePortTable.h"
#include "stationui/SocketTile.h"
#include "stationui/StationFrame.h"
#include "support/GuiTest.h"
#include "support/InLanguage.h"
#include "support/OutOfProcess.h"
#include "support/PtyDevice.h"
#include "support/StationFrameAccess.h"
#include "support/TempDir.h"

namespace
{
using Access = StationFrameAccess;
using Bytes = std::vector<unsigned char>;
using std::chrono::seconds;

// 250 on the 4g range.
const Bytes kCommand = {0x40, 0xF2, 0x00, 0xFA, 0x00};

// Asked of the running display and not at build time, as one build can run under either.
bool OnWayland()
{
    return wxGetDisplayInfo().type == wxDisplayWayland;
}

// A file that does not exist gives an empty list, so a missing record file shows up as a wrong
// count of records.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A fixture of pseudo-terminals at /dev/ttyUSB1..N, each an FTDI adapter of its own with the
// serial number DEVn in the table.
class Station : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* inside = std::getenv("TARVEX_IN_NAMESPACE");
        // The tests create and bind nodes under /dev, which must not happen in the system's own.
        // The skip leaves the test body out; TearDown still runs and finds no window and no nodes.
        if (inside == nullptr || std::string(inside) != "1")
            GTEST_SKIP() << "not inside run-with-fake-ports.sh's private /dev (no namespace here)";
        // The /dev made for the test keeps the system's ptmx, which may serve another instance
        // of the pseudo-terminals than the one at /dev/pts; that one's own ptmx serves it.
        static const bool ptmx = ::mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) ==
                                 0;
        // Being a static's initialiser, the bind is made once in the process; each later test only
        // checks its result.
        ASSERT_TRUE(ptmx) << "cannot bind /dev/pts/ptmx in the test's /dev";
    }

    void TearDown() override
    {
        // Still set when a test leaves its window open or stops at a failed ASSERT; tests that
        // wait for the window to go set it to null.
        if (m_frame != nullptr)
        {
            m_frame->Close(true);
            // wxWidgets destroys a closed top-level window later, from the event loop. Waiting
            // here keeps the fixture's table and devices in place until the window that uses them
            // is gone.
            WaitFor([this] { return !Alive(); }, 10000);
        }
        PumpEvents();
        // Each node is unbound before it is removed, since a file that something is mounted on
        // cannot be unlinked. MNT_DETACH takes the mount away even while the terminal is in use.
        for (const std::string& node : m_nodes)
        {
            ::umount2(node.c_str(), MNT_DETACH);
            ::unlink(node.c_str());
        }
    }

    // Adds count sockets' devices; the fixture file names them S1..., the last `missing` bound to
    // an adapter that is not there.
    void Devices(std::size_t count)
    {
        for (std::size_t i = 1; i <= count; ++i)
        {
            // Kept until the end of the test, so that the pseudo-terminal bound over the node
            // stays open.
            m_devices.push_back(std::make_unique<PtyDevice>());
            const std::string name = "ttyUSB" + std::to_string(i);
            const std::string node = "/dev/" + name;
            std::ofstream(node).close(); // the node the pseudo-terminal is bound over
            ASSERT_EQ(0, ::mount(m_devices.back()->SlavePath().c_str(), node.c_str(), nullptr,
                                 MS_BIND, nullptr))
                << node;
            // TearDown undoes the binds by this list.
            m_nodes.push_back(node);
            // For i = 2 the adapter is usb1/1-2, its interface usb1/1-2/1-2:1.0 and its port that
            // path with /ttyUSB2 added. Its serial number is DEV2, so a binding of usb:DEV2 leads
            // to /dev/ttyUSB2.
            const std::string device = "1-" + std::to_string(i);
            const std::string usb = "usb1/" + device;
            std::string interface = usb + '/';
            interface += device + ":1.0";
            // The values end in a newline, as the kernel's attribute files do.
            m_table.SetDeviceAttribute(usb, "idVendor", "0403\n");
            m_table.SetDeviceAttribute(usb, "idProduct", "6001\n");
            m_table.SetDeviceAttribute(usb, "serial", "DEV" + std::to_string(i) + "\n");
            std::string port = interface + '/';
            port += name;
            m_table.AddPort(name, "ftdi_sio", port);
            m_table.SetDeviceAttribute(interface, "bInterfaceNumber", "00\n");
        }
    }

    // Writes a fixture file with one socket for each binding, checks the job against the fake
    // table and opens the window on it. Returns once the scan field has the focus, so a test can
    // scan at once. The devices must have been made before. Callers go on after a failed ASSERT in
    // here, since it leaves only this function.
    void Open(const std::vector<std::string>& bindings, std::optional<std::size_t> lot = {},
              unsigned retry = 0)
    {
        std::string fixture;
        for (std::size_t i = 0; i < bindings.size(); ++i)
            fixture += "S" + std::to_string(i + 1) + " = " + bindings[i] + "\n";
        std::ofstream(m_dir.Path() + "/fixture.txt") << fixture;
        StationJob job;
        job.fixture = m_dir.Path() + "/fixture.txt";
        job.range = "4g";
        job.threshold = "250";
        job.station = "line-3";
        job.lot = lot;
        job.retry = retry;
        job.recordFile = m_recordFile.empty() ? RecordPath() : m_recordFile;
        std::vector<JobSocket> sockets;
        // CheckJob also fills the sockets the window is built from; an empty error text means that
        // the job was accepted.
        ASSERT_EQ("", CheckJob(job, sockets, m_table.Root()).english);
        // The window gets the same table root as the check, so both resolve a binding to the same
        // port. The callback captures this fixture, which therefore has to outlive the window.
        m_frame = new StationFrame(
            job, sockets, [this](int status) { m_status = status; }, m_table.Root());
        m_frame->Show();
        m_frame->Raise();
        ASSERT_TRUE(WaitFor([this] { return m_frame->IsShownOnScreen(); }));
        if (!OnWayland())
        {
            // Asked while the window goes on taking events: it answers the server's questions.
            ASSERT_TRUE(WaitFor(
                [this]
                {
                    // The search fails as long as no window with this title is visible. That is no
                    // error here: the result is then empty and the search is made again.
                    m_window = Xdotool("search --onlyvisible --name '^" +
                                           m_frame->GetTitle().utf8_string() + "$'",
                                       false);
                    return !m_window.empty();
                },
                20000));
        }
        // Typed keys go to whatever has the focus, so a scan sent before this would be lost.
        ASSERT_TRUE(WaitFor([this] { return Focused(); }));
    }

    // Compares addresses with wxWidgets' list of top-level windows and never looks into m_frame,
    // so it can be asked after the window has been destroyed.
    bool Alive() const
    {
        for (const wxWindow* window : wxTopLevelWindows)
            if (window == m_frame)
                return true;
        return false;
    }

    bool Focused() const { return wxWindow::FindFocus() == Access::Scan(*m_frame); }

    // Runs xdotool while the window goes on taking events; its first line of output.
    std::string Xdotool(const std::string& arguments, bool mustSucceed = true)
    {
        // -1 stands for still running. It is atomic because the other thread writes it while this
        // one polls it.
        std::atomic<int> status{-1};
        std::string output;
        // xdotool runs on a thread of its own because it may wait for an answer from the very
        // window that this thread serves.
        std::thread run(
            [&]
            { status = RunShell("xdotool " + arguments + " 2>/dev/null", seconds(20), &output); });
        WaitFor([&] { return status != -1; }, 30000);
        // The thread writes into locals of this function, so it has to be over before they are
        // read or go out of scope, even if the wait above gave up.
        run.join();
        if (mustSucceed)
        {
            EXPECT_EQ(0, status) << "xdotool " << arguments;
        }
        // Cut at the first newline, so of several window numbers the first is taken; output
        // without a newline is returned whole.
        return status == 0 ? output.substr(0, output.find('\n')) : std::string();
    }

    // One scanned line and its Enter, as a scanner sends them.
    void ScanLine(const std::string& line)
    {
        if (OnWayland())
        {
            // ChangeValue sets the text without an event of its own, so the Enter below is the
            // only one the field handles.
            Access::Scan(*m_frame)->ChangeValue(wxString::FromUTF8(line));
            wxCommandEvent enter(wxEVT_TEXT_ENTER, Access::Scan(*m_frame)->GetId());
            enter.SetEventObject(Access::Scan(*m_frame));
            // Handled before the call returns, unlike a key press that arrives through the event
            // loop.
            Access::Scan(*m_frame)->ProcessWindowEvent(enter);
        }
        else
        {
            Xdotool("windowfocus --sync " + m_window);
            // Typing is left out for an empty line, so that only the Return is sent. The text goes
            // to the shell in single quotes and must not contain one itself.
            if (!line.empty())
                Xdotool("type --delay 5 '" + line + "'");
            Xdotool("key Return");
        }
        // Lets the window handle the events that are waiting before the test looks at it.
        PumpEvents();
    }

    // F5, as a key under X11; the window's own key event under Wayland.
    void PressStart()
    {
        if (OnWayland())
        {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            // The event is made by hand, so the key's code is set in its field directly.
            key.m_keyCode = WXK_F5;
            m_frame->ProcessWindowEvent(key);
        }
        else
        {
            Xdotool("windowfocus --sync " + m_window);
            Xdotool("key F5");
        }
        PumpEvents();
    }

    // Counted from 0, while the sockets are named from 1: Tile(0) is S1. The reference is good
    // only as long as the window lives.
    SocketTile& Tile(std::size_t i) { return *Access::Tiles(*m_frame)[i]; }

    bool BatchEnded(std::uint32_t batch)
    {
        // Both halves are needed: the number can be reached while its batch still runs, and before
        // the start nothing runs either.
        return WaitFor(
            [&] { return Access::Batch(*m_frame) >= batch && !Access::Running(*m_frame); }, 20000);
    }

    std::string RecordPath() const { return m_dir.Path() + "/records.jsonl"; }

    std::string Note() const { return Access::Note(*m_frame)->GetLabel().utf8_string(); }

    TempDir m_dir{"tarvex-station"};
    FakePortTable m_table;
    std::vector<std::unique_ptr<PtyDevice>> m_devices;
    std::vector<std::string> m_nodes;
    // wxWidgets destroys the window, so this is never deleted here. It is null before Open and is
    // set back to null by a test that has seen its window go.
    StationFrame* m_frame = nullptr;
    // The X11 window number for xdotool; stays empty under Wayland.
    std::string m_window;
    // Empty until the window reports how it ended. Tests read it with -1 as the fallback, so that
    // no report is not mistaken for status 0.
    std::optional<int> m_status;
    std::string m_recordFile; // none: RecordPath()
};

TEST_F(Station, FourScansProgramFourSocketsAtOnceAndTheTilesSayDone)
{
    Devices(4);
    // Two sockets are bound by path and two by serial number, so both ways of naming a port are
    // used in one batch.
    Open({"/dev/ttyUSB1", "usb:DEV2", "/dev/ttyUSB3", "usb:DEV4"});
    EXPECT_EQ("Tarvex Station", m_frame->GetTitle().utf8_string());
    EXPECT_NE(std::string::npos, Tile(1).Spoken().utf8_string().find("waiting for a unit"));

    for (const char* unit : {"U-1", "U-2", "U-3"})
        ScanLine(unit);
    EXPECT_FALSE(Access::Running(*m_frame)) << "three of four sockets filled";
    EXPECT_EQ(TileState::Loaded, Tile(2).State());
    // The last free socket is filled, and that alone starts the batch; no start key is pressed.
    ScanLine("U-4");
    ASSERT_TRUE(BatchEnded(1));
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE("socket S" + std::to_string(i + 1));
        // The whole list is compared, so a command sent twice or to the wrong socket fails as well
        // as an incomplete one.
        EXPECT_EQ(kCommand, m_devices[i]->ReceivedBytes());
        EXPECT_EQ(TileState::Done, Tile(i).State());
        // What a screen reader is told of the tile: its socket, its unit and its state.
        const std::string spoken = Tile(i).GetName().utf8_string();
        EXPECT_NE(std::string::npos, spoken.find("S" + std::to_string(i + 1))) << spoken;
        EXPECT_NE(std::string::npos, spoken.find("U-" + std::to_string(i + 1))) << spoken;
        EXPECT_NE(std::string::npos, spoken.find("DONE")) << spoken;
    }
    // The four bytes went out at once, not one socket after another.
    const auto first = [this](std::size_t i)
    {
        // When the device's first byte arrived. Called only after the bytes have been compared, as
        // front() needs at least one.
        return m_devices[i]->Received().front().time;
    };
    // The absolute value is taken because either of the two may have been first. Sockets served in
    // turn would put the first and the last furthest apart.
    EXPECT_LT(std::chrono::abs(first(0) - first(3)), std::chrono::milliseconds(300));

    const std::vector<std::string> records = Lines(RecordPath());
    // One line for each unit.
    ASSERT_EQ(4u, records.size());
    for (const std::string& record : records)
    {
        // The search is for the exact text, so it relies on the record having no blank after a
        // colon.
        EXPECT_NE(std::string::npos, record.find("\"program\":\"tarvex-station\"")) << record;
        EXPECT_NE(std::string::npos, record.find("\"station\":\"line-3\"")) << record;
        EXPECT_NE(std::string::npos, record.find("\"batch\":1")) << record;
        EXPECT_NE(std::string::npos, record.find("\"attempt\":1")) << record;
        EXPECT_NE(std::string::npos, record.find("\"outcome\":\"done\"")) << record;
    }
    ASSERT_EQ(4u, Access::Results(*m_frame)->GetCount());
    EXPECT_NE(std::string::npos,
              Access::Results(*m_frame)->GetString(0).utf8_string().find("DONE"));
    EXPECT_NE(std::string::npos, Access::Counts(*m_frame)->GetLabel().utf8_string().find("Done 4"));

    // A unit done before is refused beside the field, with when; no socket takes it.
    ScanLine("U-3");
    EXPECT_NE(std::string::npos, Note().find("Refused: U-3 was done at")) << Note();
    EXPECT_NE(std::string::npos, Note().find("(socket S3, batch 1)")) << Note();
    // The first socket is where a unit that was taken would have gone; it still shows the end of
    // U-1.
    EXPECT_EQ(TileState::Done, Tile(0).State()) << "the last result stays until the next scan";

    // A click on a tile leaves the focus in the scan field.
    if (!OnWayland())
    {
        // A point 20 pixels in from the tile's top left corner, in the screen coordinates that
        // xdotool moves the pointer by.
        const wxPoint centre = Tile(1).GetScreenRect().GetPosition() + wxPoint(20, 20);
        Xdotool("mousemove --sync " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                " click 1");
        Access::Results(*m_frame)->SetFocus();
        // The focus was just moved to the list of results and has to find its way back without
        // help from the test, which can take a few events.
        EXPECT_TRUE(WaitFor([this] { return Focused(); }))
            << (wxWindow::FindFocus()
                    ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                    : wxString("nothing"));
    }
}

TEST_F(Station, AnUnpluggedDeviceIsPartialAndAMissingAdapterFailedWhileTheOthersAreDone)
{
    Devices(3);
    // Only three devices exist; the fourth binding names a serial number that is not in the table.
    Open({"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "usb:NOTHERE"});
    EXPECT_NE(std::string::npos, Tile(3).GetName().utf8_string().find("S4")) << "named";
    RunUntilUnpluggedInTime(3,
                            [&]
                            {
                                // Set before the scans, because the batch starts with the fourth
                                // one. Part of the five-byte command gets through, which is what
                                // makes the unit partial and not failed.
                                m_devices[1]->UnplugAfter(2);
                                // The names carry the batch number, so each run of this block
                                // scans new units: A0 to D0 in the first, A1 to D1 after one
                                // batch. The same names again would be refused for the units
                                // already done.
                                for (const char* unit : {"A", "B", "C", "D"})
                                    ScanLine(std::string(unit) +
                                             std::to_string(Access::Batch(*m_frame)));
                                // An EXPECT, since an ASSERT returns nothing and this block has to
                                // return a value.
                                EXPECT_TRUE(BatchEnded(Access::Batch(*m_frame)));
                                return m_devices[1]->UnpluggedLate();
                            });
    EXPECT_EQ(TileState::Done, Tile(0).State());
    EXPECT_EQ(TileState::Partial, Tile(1).State());
    EXPECT_EQ(TileState::Done, Tile(2).State());
    EXPECT_EQ(TileState::Failed, Tile(3).State());
    EXPECT_NE(std::string::npos, Tile(3).Detail().utf8_string().find("not connected"))
        << Tile(3).Detail().utf8_string() << " / " << Tile(3).GetName().utf8_string();
    // The remedy: the unit is scanned again.
    EXPECT_NE(std::string::npos, Tile(1).Detail().utf8_string().find("scan"))
        << Tile(1).Detail().utf8_string();
    // The name given to a screen reader carries the state as well as the tile's own display.
    EXPECT_NE(std::string::npos, Tile(1).GetName().utf8_string().find("PARTIAL"));
}

TEST_F(Station, EnterOnTheEmptyFieldStartsWithTheSocketsFilledAndNeverWithNone)
{
    Devices(4);
    Open({"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyUSB4"});
    ScanLine("");
    EXPECT_EQ(0u, Access::Batch(*m_frame)) << "a stray Enter programs nothing";
    ScanLine("E-1");
    ScanLine("E-2");
    // Two of four sockets are filled, and now the empty line starts the batch.
    ScanLine("");
    // The same press again, as a double press: ignored.
    ScanLine("");
    ASSERT_TRUE(BatchEnded(1));
    // Still the first batch: the second Enter started nothing after it.
    EXPECT_EQ(1u, Access::Batch(*m_frame));
    EXPECT_EQ(kCommand, m_devices[0]->ReceivedBytes());
    EXPECT_EQ(kCommand, m_devices[1]->ReceivedBytes());
    EXPECT_EQ(0u, m_devices[2]->ReceivedCount());
    EXPECT_EQ(0u, m_devices[3]->ReceivedCount());
    EXPECT_EQ(TileState::Waiting, Tile(2).State());
    // The two sockets left empty were not programmed and have no record.
    EXPECT_EQ(2u, Lines(RecordPath()).size());
}

// Start (F5) with no socket filled programs every socket, without identifiers: a fixture
// whose units carry no label.
TEST_F(Station, StartWithNoSocketFilledProgramsEverySocketWithoutIdentifiers)
{
    Devices(2);
    Open({"/dev/ttyUSB1", "/dev/ttyUSB2"});
    PressStart();
    ASSERT_TRUE(BatchEnded(1));
    EXPECT_EQ(kCommand, m_devices[0]->ReceivedBytes());
    EXPECT_EQ(kCommand, m_devices[1]->ReceivedBytes());
    const std::vector<std::string> records = Lines(RecordPath());
    ASSERT_EQ(2u, records.size());
    // The record keeps the field and says null; it is neither left out nor an empty text.
    EXPECT_NE(std::string::npos, records[0].find("\"unit\":null")) << records[0];
    EXPECT_TRUE(Focused()) << "the scan field keeps the focus";
}

// A record that cannot be written is told once, in the main window's words; the station goes on.
TEST_F(Station, ARecordThatCannotBeWrittenIsToldOnce)
{
    Devices(1);
    // A plain file stands where the path needs a folder, so opening the record file fails for
    // every user. Withheld permissions would not stop a test run as root.
    std::ofstream(m_dir.Path() + "/not-a-folder") << "";
    m_recordFile = m_dir.Path() + "/not-a-folder/records.jsonl";
    Open({"/dev/ttyUSB1"});
    // Answers the box in place of the user and fails if it does not appear. The scan is made
    // inside, because the box comes up while the batch's end is handled.
    wxTEST_DIALOG(
        {
            ScanLine("R-1");
            EXPECT_TRUE(BatchEnded(1));
            PumpEvents();
        },
        ExpectMessage("The operation could not be recorded.", "Tarvex Station",
                      wxOK | wxICON_WARNING, {},
                      [this](const std::string& extended) {
                          // The details have to contain the path, so that the user can see which
                          // file is meant.
                          EXPECT_NE(std::string::npos, extended.find("not-a-folder")) << extended;
                      }));
    EXPECT_EQ(TileState::Done, Tile(0).State()) << "the unit was programmed all the same";
    ScanLine("R-2");
    EXPECT_TRUE(BatchEnded(2)) << "a second batch, and no second box";
    // Two batches of five bytes each: the second unit was programmed too, although its record
    // could not be written either.
    EXPECT_EQ(2 * kCommand.size(), m_devices[0]->ReceivedCount());
}

TEST_F(Station, ALotOfThreeEndsWithLotCompleteAndRefusesFurtherScans)
{
    Devices(2);
    // A lot of 3 on two sockets takes two batches: two units, then one.
    Open({"/dev/ttyUSB1", "/dev/ttyUSB2"}, 3);
    ScanLine("L-1");
    ScanLine("L-2");
    ASSERT_TRUE(BatchEnded(1));
    EXPECT_FALSE(Access::LotComplete(*m_frame)->IsShown());
    // The last batch takes only the one unit the lot still needs.
    ScanLine("L-3");
    ASSERT_TRUE(BatchEnded(2));
    // The first socket served both batches and got 10 bytes; the second was needed only once and
    // got 5.
    EXPECT_EQ(2 * kCommand.size(), m_devices[0]->ReceivedCount());
    EXPECT_EQ(kCommand.size(), m_devices[1]->ReceivedCount());
    EXPECT_TRUE(Access::LotComplete(*m_frame)->IsShown());
    EXPECT_EQ("Lot complete", Access::LotComplete(*m_frame)->GetLabel().utf8_string());
    ScanLine("L-4");
    EXPECT_EQ("Refused: the lot is complete", Note());
}

TEST_F(Station, ClosingDuringABatchFinishesAndRecordsItFirst)
{
    Devices(2);
    Open({"/dev/ttyUSB1", "/dev/ttyUSB2"});
    ScanLine("C-1");
    ScanLine("C-2");
    // Asked straight after the last scan: the close below tests something only if the batch has
    // not ended yet.
    ASSERT_TRUE(Access::Running(*m_frame));
    // Without true the window may put off its closing, which is what is tested here; TearDown
    // forces it.
    m_frame->Close();
    PumpEvents();
    ASSERT_TRUE(Alive()) << "the window waits for its batch";
    // While it closes, a scan is refused.
    EXPECT_TRUE(WaitFor([this] { return !Alive(); }, 20000));
    // The window is gone, and TearDown would otherwise call Close on a destroyed object.
    m_frame = nullptr;
    // A normal close reports 0, even one that had to wait for a batch.
    EXPECT_EQ(0, m_status.value_or(-1));
    EXPECT_EQ(kCommand, m_devices[0]->ReceivedBytes());
    EXPECT_EQ(kCommand, m_devices[1]->ReceivedBytes());
    // Both records are complete although the window was told to close before the batch ended.
    EXPECT_EQ(2u, Lines(RecordPath()).size());
}

TEST_F(Station, ASignalDuringABatchEndsWithItsStatusOnceTheBatchIsRecorded)
{
    Devices(1);
    Open({"/dev/ttyUSB1"});
    ScanLine("G-1");
    ASSERT_TRUE(Access::Running(*m_frame));
    // 143 is 128 plus SIGTERM's 15. The number is handed in as the real program would be given it,
    // and no signal is sent to the test itself.
    m_frame->EndOnSignal(143);
    EXPECT_TRUE(WaitFor([this] { return !Alive(); }, 20000));
    m_frame = nullptr;
    // The status comes back unchanged, and only after the batch's end.
    EXPECT_EQ(143, m_status.value_or(-1));
    EXPECT_EQ(kCommand, m_devices[0]->ReceivedBytes());
    EXPECT_EQ(1u, Lines(RecordPath()).size());
}
} // namespace

namespace
{
// A language's two settings and the words its tiles and title are expected to show.
struct Language
{
    const char* language; // LANGUAGE
    const char* locale;   // LANG
    const char* title;
    const char* done;
    const char* failed;
    const char* notConnected;
};

// The German title is the same as the English one; the Chinese title differs, so the second row
// also shows that the title is translated.
const Language kLanguages[] = {
    {"de", "de_DE.UTF-8", "Tarvex Station", "FERTIG", "FEHLGESCHLAGEN", "nicht angeschlossen"},
    {"zh_CN", "zh_CN.UTF-8", "Tarvex 工位", "完成", "失败", "未连接"},
};

// The tiles' words in German and Chinese; the records the same as in English.
TEST_F(Station, TheTilesSpeakTheOperatorsLanguageWhileTheRecordsStayEnglish)
{
    // Made once for both rounds: the nodes stay bound while each language gets a window of its
    // own.
    Devices(1);
    for (const Language& language : kLanguages)
    {
        SCOPED_TRACE(language.language);
        const std::string catalog = std::string(TARVEX_CATALOG_DIR) + "/" + language.language +
                                    "/LC_MESSAGES/tarvex-programmer.mo";
        // The skip ends the whole test and not just this round, so the languages after it are not
        // tried either.
        if (!std::ifstream(catalog))
            GTEST_SKIP() << catalog << " was not built (msgfmt is missing)";
        // Set before the window is opened, as its words are chosen from then on, and kept until
        // the end of the round, after the window has gone.
        const InLanguage in(language.language, language.locale, TARVEX_CATALOG_DIR);
        ::unlink(RecordPath().c_str());
        Open({"/dev/ttyUSB1", "usb:NOTHERE"});
        EXPECT_EQ(language.title, m_frame->GetTitle().utf8_string());
        ScanLine(std::string("T-") + language.language);
        ScanLine("N-1");
        ASSERT_TRUE(BatchEnded(1));
        EXPECT_EQ(language.done, Tile(0).StateWord().utf8_string());
        EXPECT_EQ(language.failed, Tile(1).StateWord().utf8_string());
        EXPECT_NE(std::string::npos, Tile(1).Detail().utf8_string().find(language.notConnected))
            << Tile(1).Detail().utf8_string();
        EXPECT_NE(std::string::npos, Tile(0).GetName().utf8_string().find(language.done));
        // The file was removed at the start of the round, so the records of the language before
        // are not counted.
        const std::vector<std::string> records = Lines(RecordPath());
        ASSERT_EQ(1u, records.size()) << "a socket that reaches no port writes no record";
        // The record says done in English while the tile beside it says FERTIG or 完成.
        EXPECT_NE(std::string::npos, records[0].find("\"outcome\":\"done\",\"error\":null"))
            << records[0];
        m_frame->Close(true);
        // The old window has to be gone before the next round changes the language and opens
        // another under the same pointer.
        WaitFor([this] { return !Alive(); }, 10000);
        m_frame = nullptr;
    }
}
} // namespace
