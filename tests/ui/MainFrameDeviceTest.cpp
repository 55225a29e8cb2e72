// "Program" and "Send Zero Command" from the real window, with a pseudo-terminal as the device.

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <grp.h>
#include <csignal>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dir.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/PtyDevice.h"
#include "support/TempDir.h"

#include "ports/posix/GroupLookup.h"

namespace
{
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

const char* const kCaption = "Tarvex - 5871 Error";
const long kStyle = wxOK | wxICON_ERROR;
const char* const kDeviceErrorMessage = "Error Sending Data. Device has been disconnected.";
// The id that one test takes on as both file-system user and group, to be refused the device node.
const uid_t kNobody = 65534;

// Records every text that the status bar really painted, in order, without repeats.
class PaintedStatus
{
public:
    explicit PaintedStatus(wxStatusBar* bar) : m_bar(bar)
    {
        // Paints still pending from the window's creation are let through before the handler is
        // bound, so the record starts with the operation under test.
        PumpEvents();
        m_bar->Bind(wxEVT_PAINT, &PaintedStatus::OnPaint, this);
    }
    // The bar lives longer than this object, so a handler left bound would be called on a
    // destroyed recorder.
    ~PaintedStatus() { m_bar->Unbind(wxEVT_PAINT, &PaintedStatus::OnPaint, this); }

    std::vector<std::string> texts;

private:
    void OnPaint(wxPaintEvent& event)
    {
        const std::string text = m_bar->GetStatusText(0).utf8_string();
        // Only a repeat of the last text is dropped: A, A, B, A is kept as A, B, A, so a text that
        // comes back later still shows.
        if (texts.empty() || texts.back() != text)
            texts.push_back(text);
        // Without Skip the bar's own paint handler would not run and the text would not be drawn.
        event.Skip();
    }

    wxStatusBar* m_bar;
};

// How many of this process's descriptors are open on the path.
int DescriptorsOn(const std::string& path)
{
    int count = 0;
    wxDir fds("/proc/self/fd");
    wxString name;
    for (bool more = fds.GetFirst(&name); more; more = fds.GetNext(&name))
    {
        // readlink adds no terminating zero. The zeroed buffer and the size reduced by one leave
        // one at the end of any target.
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + name.utf8_string();
        // A pseudo-terminal's node goes when its master closes.
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            (path == target || path + " (deleted)" == target))
            ++count;
    }
    return count;
}

// Only the difference between two calls matters, not the number itself. Without wxDIR_DIRS the
// listing stays in this one folder and does not follow entries that lead to folders.
std::size_t OpenDescriptors()
{
    wxArrayString fds;
    wxDir::GetAllFiles("/proc/self/fd", &fds, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return fds.size();
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // For a line such as "VmRSS:    5120 kB", dropping the six characters of the key leaves
        // text from which stol skips the blanks, reads 5120 and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Gives each test a fresh window and a pseudo-terminal. Index 0 of the port list is a port that
// does not exist and index 1 is the working device. After each test the port must be closed,
// unlocked and free of extra descriptors, so a test that adds a new failure path gets its cleanup
// checked without asking for it.
class DeviceOperations : public testing::Test
{
protected:
    void SetUp() override
    {
        UseFreshConfigHome();
        m_frame = std::make_unique<FrameUnderTest>();
        m_ports = {{"/dev/tarvex-no-such-port", "none"}, {m_device.SlavePath(), "pty"}};
        Access().SetPorts(m_ports);
    }
    void TearDown() override
    {
        // These checks go through the window, so the frame is released only at the end. They
        // concern the fixture's own device; a test that makes others has to check those itself.
        EXPECT_EQ(PortClosed, Access().Serial().State());
        // The fixture's own descriptor on the slave is the only one left.
        EXPECT_EQ(1, DescriptorsOn(m_device.SlavePath())) << "the port was left open";
        // The lock is tried only while the device is still plugged in, since an unplugged node can
        // no longer be opened.
        if (!m_device.IsUnplugged())
        {
            EXPECT_TRUE(PortIsFree(m_device.SlavePath())) << "the port was left locked";
        }
        m_frame.reset();
    }

    MainFrameAccess Access() const { return m_frame->Access(); }
    std::string Status() const { return Access().StatusBar()->GetStatusText(0).utf8_string(); }
    void Press(int id) const
    {
        // ProcessEvent runs the button's handler before it returns, so the whole blocking
        // operation, message boxes included, is over when Press comes back. The timing tests rely
        // on this.
        wxCommandEvent click(wxEVT_BUTTON, id);
        (*m_frame)->GetEventHandler()->ProcessEvent(click);
    }
    void Program() const { Press(1); }
    void Zero() const { Press(2); }
    void Choose(int index, const char* threshold, bool range12g) const
    {
        // The index counts in the list last given to SetPorts, so 0 means the missing port with
        // the fixture's list but the only device after a test has set a list of one.
        Access().PortCombo()->SetSelection(index);
        Access().ThresholdCtrl()->SetValue(threshold);
        (range12g ? Access().Sens12g() : Access().Sens4g())->SetValue(true);
    }
    // Checks the box's secondary text, the reason.
    static std::function<void(const std::string&)> Reason(const std::string& expected)
    {
        return [expected](const std::string& shown) { EXPECT_EQ(expected, shown); };
    }
    // Checks the status text while a box is up.
    std::function<void()> StatusWhileShown(const std::string& expected) const
    {
        // The lambda runs later, while the modal box is open, and reads the status through the
        // captured fixture. It must therefore not outlive the test.
        return [this, expected]
        {
            EXPECT_EQ(expected, Status()) << "while the box was up";
        };
    }

    // An unplug before the first byte: nothing can be partly programmed.
    static constexpr const char* kNothingSentReason =
        "The port failed before the first byte of the command went out (Input/output error): "
        "nothing reached the sensor.\n\nCheck that the adapter is plugged in, then press Program "
        "again.";

    // One operation whose device is unplugged after this many bytes; true when it came late.
    bool UnplugAt(std::size_t sent) const
    {
        // An unplugged device cannot be used again, so each run makes its own and leaves the
        // fixture's device plugged in for TearDown.
        PtyDevice device;
        Access().SetPorts({{device.SlavePath(), "pty"}});
        Choose(0, "250", true);
        // Unplugged once the link holds the port, before or after some of the bytes.
        std::thread unplug;
        if (sent == 0)
        {
            // With zero bytes there is no received byte to trigger the unplug, so a thread polls
            // until the port is held and pulls the device then. Pulling it earlier would make the
            // open fail and bring up the connection box instead of the two expected here.
            unplug = std::thread(
                [&device]
                {
                    while (!device.IsExclusive())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    device.Unplug();
                });
        }
        else
        {
            device.UnplugAfter(sent);
        }
        // The expectations are met in the order given: first the link's own box, then the
        // window's. The status check in the second shows that "Transmission Failed!" is not set
        // until that box has been answered.
        wxTEST_DIALOG(
            Program(),
            ExpectMessage(kDeviceErrorMessage, "Device Error",
                          wxOK | wxCENTRE | wxICON_INFORMATION),
            ExpectMessage("Unable to transmit data!", kCaption, kStyle,
                          StatusWhileShown("Opening port...Sending..."),
                          Reason(sent == 0 ? kNothingSentReason
                                           : "The port took " + std::to_string(sent) +
                                                 " of the 5 bytes of the command, then "
                                                 "failed (Input/output error).\n\nThe "
                                                 "sensor may be partly programmed: "
                                                 "reconnect it and press Program again.")));
        // Only the zero-byte case started a thread. It has to be joined before the local device it
        // refers to is destroyed.
        if (unplug.joinable())
            unplug.join();
        EXPECT_EQ("Transmission Failed!", Status()) << sent << " bytes before the unplug";
        const Bytes whole = {0x40, 0xF2, 0x00, 0xFA, 0x01};
        // What arrived must be exactly the start of the command. With sent = 3 that is 40 F2 00:
        // the threshold's high byte went out, but its low byte FA did not.
        EXPECT_EQ(Bytes(whole.begin(), whole.begin() + sent), device.ReceivedBytes())
            << sent << " bytes before the unplug";
        EXPECT_EQ(PortClosed, Access().Serial().State());
        EXPECT_EQ(1, DescriptorsOn(device.SlavePath())) << "the link kept the port open";
        // The verdict is left to the caller, which can repeat a run in which the device was pulled
        // too late to prove anything.
        return device.UnpluggedLate();
    }

    PtyDevice m_device;
    PortList m_ports;
    std::unique_ptr<FrameUnderTest> m_frame;
};

TEST_F(DeviceOperations, ProgramSendsTheCommandPacedAndReportsEachStep)
{
    Choose(1, "250", true);
    PaintedStatus painted(Access().StatusBar());

    // The clock is read on both sides of the call because the operation blocks: the first byte is
    // compared with the press, the total length with the return.
    const Clock::time_point pressed = Clock::now();
    Program();
    const Clock::time_point returned = Clock::now();

    ASSERT_TRUE(m_device.WaitForReceived(5));
    // The threshold goes out as two bytes, high byte first: 250 is 0x00FA, so 00 FA. The last byte
    // is 01 for the 12 g range and 00 for the 4 g range.
    EXPECT_EQ((Bytes{0x40, 0xF2, 0x00, 0xFA, 0x01}), m_device.ReceivedBytes());
    EXPECT_EQ((std::vector<std::string>{"Opening port...", "Opening port...Sending...",
                                        "Program Complete. Ready."}),
              painted.texts)
        << "each text must be painted while the operation blocks";
    // Nothing reaches the port before the 500 ms wait, and the pause follows every byte.
    EXPECT_GE(m_device.Received().front().time - pressed, std::chrono::milliseconds(500));
    // The sum is 650 ms. It is measured at the return and not at the last byte, because the pause
    // after the fifth byte also belongs to the operation.
    EXPECT_GE(returned - pressed, std::chrono::milliseconds(500 + 5 * 30));
    EXPECT_EQ(30, Access().Serial().ByteDelay());
    EXPECT_EQ(m_device.SlavePath(), Access().Serial().PortName());
}

TEST_F(DeviceOperations, SignalsDuringTheWaitBeforeSendingDoNotShortenIt)
{
    // A handler without SA_RESTART: each signal ends any sleep that does not resume itself.
    struct sigaction handler = {};
    // The handler does nothing, but it must exist: by default SIGUSR1 would end the test process
    // instead of merely interrupting its sleep.
    handler.sa_handler = [](int) {
    };
    sigemptyset(&handler.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(0, sigaction(SIGUSR1, &handler, &previous));
    Choose(1, "250", true);

    std::atomic<bool> returned{false};
    const pthread_t window = pthread_self();
    std::thread signals(
        [&]
        {
            while (!returned)
            {
                // The signal is aimed at the window's thread, since one sent to the process could
                // be delivered to another thread and leave the sleep undisturbed. At one every 5
                // ms, about a hundred arrive during the 500 ms wait.
                pthread_kill(window, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    const Clock::time_point pressed = Clock::now();
    Program();
    returned = true;
    // The sender must have ended before the old handler is restored, or a late signal would meet
    // the default action and end the process.
    signals.join();
    sigaction(SIGUSR1, &previous, nullptr);

    ASSERT_TRUE(m_device.WaitForReceived(5));
    EXPECT_EQ((Bytes{0x40, 0xF2, 0x00, 0xFA, 0x01}), m_device.ReceivedBytes());
    EXPECT_GE(m_device.Received().front().time - pressed, std::chrono::milliseconds(500));
    EXPECT_EQ("Program Complete. Ready.", Status());
}

TEST_F(DeviceOperations, ProgramSendsTheThresholdAsTypedOrRefusesIt)
{
    struct Row
    {
        const char* typed;
        bool range12g;
        Bytes sent; // empty: refused as "Invalid Trigger Value."
    };
    // The accepted rows show what the parser allows: a leading blank, a plus sign and leading
    // zeros (" +0250" is 250), and values up to 65535, which fills both bytes. 600 goes out as 02
    // 58. Refused are 70000, which does not fit in 16 bits, a negative number, a trailing blank
    // and an empty field.
    const Row rows[] = {
        {"600", true, {0x40, 0xF2, 0x02, 0x58, 0x01}},
        {" +0250", false, {0x40, 0xF2, 0x00, 0xFA, 0x00}},
        {"65535", false, {0x40, 0xF2, 0xFF, 0xFF, 0x00}},
        {"70000", false, {}},
        {"-1", false, {}},
        {"250 ", false, {}},
        {"", false, {}},
    };
    for (const Row& row : rows)
    {
        // With a device for each row, the bytes compared at the end can only come from that row.
        PtyDevice device;
        Access().SetPorts({{device.SlavePath(), "pty"}});
        Choose(0, row.typed, row.range12g);
        // The marker text proves that a refused value leaves the status bar untouched; an accepted
        // one replaces it.
        Access().StatusBar()->SetStatusText("before");
        if (row.sent.empty())
        {
            wxTEST_DIALOG(Program(), ExpectMessage("Invalid Trigger Value.", kCaption, kStyle));
            EXPECT_EQ("before", Status()) << "\"" << row.typed << "\"";
        }
        else
        {
            Program();
            ASSERT_TRUE(device.WaitForReceived(row.sent.size())) << "\"" << row.typed << "\"";
            EXPECT_EQ("Program Complete. Ready.", Status()) << "\"" << row.typed << "\"";
        }
        PumpEvents();
        EXPECT_EQ(row.sent, device.ReceivedBytes()) << "\"" << row.typed << "\"";
    }
    // The devices of the rows are gone by now, so the window gets back a list whose
    // pseudo-terminal still exists.
    Access().SetPorts(m_ports);
}

TEST_F(DeviceOperations, ZeroSendsItsTwoBytesWhateverTheFieldsHold)
{
    // The text would be refused by Program. Here it must bring up no box, which shows that the
    // zero command does not read the field.
    Choose(1, "not a number", true);
    PaintedStatus painted(Access().StatusBar());
    const Clock::time_point pressed = Clock::now();
    Zero();
    EXPECT_GE(Clock::now() - pressed, std::chrono::milliseconds(500 + 2 * 30));

    ASSERT_TRUE(m_device.WaitForReceived(2));
    PumpEvents();
    EXPECT_EQ((Bytes{0x40, 0xA7}), m_device.ReceivedBytes());
    // Unlike Program, this command paints no separate "Opening port..." step before the combined
    // text.
    EXPECT_EQ((std::vector<std::string>{"Opening port...Sending...", "Program Complete. Ready."}),
              painted.texts);
}

TEST_F(DeviceOperations, AnInvalidThresholdIsReportedBeforeTheMissingPort)
{
    // No port is selected either, so both errors apply at once. The box about the value has to
    // win, and the unchanged status and empty port name show that the operation stopped before it
    // touched the port.
    Access().ThresholdCtrl()->SetValue("abc");
    wxTEST_DIALOG(Program(), ExpectMessage("Invalid Trigger Value.", kCaption, kStyle));
    EXPECT_EQ("Ready to Program", Status());
    EXPECT_TRUE(Access().Serial().PortName().empty());
}

TEST_F(DeviceOperations, WithoutASelectedPortNothingIsOpened)
{
    Access().ThresholdCtrl()->SetValue("250");
    // Program writes "Opening port..." before it looks at the selection, while the zero command
    // below looks first and keeps the old text behind its box. Both end with the same failure
    // text.
    wxTEST_DIALOG(Program(), ExpectMessage("Please select a comport before programming.", kCaption,
                                           kStyle, StatusWhileShown("Opening port...")));
    EXPECT_EQ("Opening port...Failed!", Status());

    // The text left by the first half equals the one expected from the second. Resetting it makes
    // the second check depend on the zero command alone.
    Access().StatusBar()->SetStatusText("Ready to Program");
    wxTEST_DIALOG(Zero(), ExpectMessage("Please select a comport before programming.", kCaption,
                                        kStyle, StatusWhileShown("Ready to Program")));
    EXPECT_EQ("Opening port...Failed!", Status());

    // An empty port list leaves nothing to select.
    Access().SetPorts({});
    wxTEST_DIALOG(Zero(),
                  ExpectMessage("Please select a comport before programming.", kCaption, kStyle));
    EXPECT_TRUE(Access().Serial().PortName().empty());
    EXPECT_EQ(0u, m_device.ReceivedCount());
    Access().SetPorts(m_ports);
}

TEST_F(DeviceOperations, APortThatCannotBeOpenedIsReportedAndClosed)
{
    // A port that is not there, then one that another program holds.
    Choose(0, "250", false);
    wxTEST_DIALOG(Program(),
                  ExpectMessage("Unable to connect to port!", kCaption, kStyle,
                                StatusWhileShown("Opening port..."),
                                Reason("/dev/tarvex-no-such-port is not there: the adapter was "
                                       "unplugged, or the system gave it another name. Plug it "
                                       "in, choose the port again from the list, then try "
                                       "again.")));
    EXPECT_EQ("Opening port...Failed!", Status());
    EXPECT_EQ(PortClosed, Access().Serial().State());

    const int holder = ::open(m_device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // cppcheck-suppress resourceLeak ; a failed open has nothing to close
    ASSERT_GE(holder, 0);
    // An flock lock belongs to the opened file, not to the process, so a second open in this same
    // process conflicts with it. That lets the test act as the other program; the expected reason
    // then names none.
    EXPECT_EQ(0, ::flock(holder, LOCK_EX | LOCK_NB));
    Access().PortCombo()->SetSelection(1);
    wxTEST_DIALOG(Zero(), ExpectMessage("Unable to connect to port!", kCaption, kStyle, {},
                                        Reason(m_device.SlavePath() +
                                               " is in use by another program. Close that "
                                               "program, then try again.")));
    EXPECT_EQ("Opening port...Failed!", Status());
    EXPECT_EQ(PortClosed, Access().Serial().State());
    ::close(holder);
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(DeviceOperations, APortHeldByAnotherProgramNamesItAndItsProcess)
{
    // Another program (sleep) holds the port: it was locked before its exec, as a terminal
    // program locks the port it opens.
    const std::string slave = m_device.SlavePath();
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        // There is no O_CLOEXEC here, unlike in the test above: the descriptor, and with it the
        // lock, must survive the exec into sleep.
        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        // The child leaves with _exit on each failure, so it does not run the parent's exit
        // handlers or carry on with the tests as a second copy.
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(2);
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A failed fork gives -1, and kill with -1 would signal every process this user may signal, so
    // the test must stop here.
    ASSERT_GT(holder, 0);
    // Until the exec is done, the child still carries the test program's name, and the reason
    // would show that name instead of sleep.
    const bool sleeping = WaitFor(
        [holder]
        {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(holder) + "/comm"), name);
            return name == "sleep";
        });
    // The failure is only remembered at this point. Asserting now would leave the test without
    // killing and reaping the child, which would keep its lock for up to a minute.
    if (sleeping)
    {
        // The lock is taken before the exec; give the exec's own start a moment to finish.
        WaitFor([&slave] { return !PortIsFree(slave); });
        Choose(1, "250", false);
        wxTEST_DIALOG(Program(),
                      ExpectMessage("Unable to connect to port!", kCaption, kStyle, {},
                                    Reason(slave + " is in use by another program: sleep "
                                                   "(process " +
                                           std::to_string(holder) +
                                           "). Close it, then try again.")));
        EXPECT_EQ("Opening port...Failed!", Status());
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(sleeping) << "the holding process did not start";
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

// The user is in the node's group in the group database, but the process has not got it.
class AddedButNotLoggedIn : public GroupLookup
{
public:
    std::string UserName() const override { return "technician"; }
    // Listed in the group but lacking it in the process is the one combination that calls for the
    // advice to log out and in again.
    bool GroupListsUser(gid_t, const std::string&) const override { return true; }
    bool ProcessHasGroup(gid_t) const override { return false; }
};

TEST_F(DeviceOperations, APortTheUserMayNotOpenSaysWhyAndWhatToDo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test gives the node to root and the group dialout and "
                        "opens it with the file-system identity of the user nobody";
    // cppcheck-suppress getgrnamCalled ; nothing else looks up groups meanwhile
    const group* dialout = ::getgrnam("dialout");
    if (dialout == nullptr)
        GTEST_SKIP() << "no group dialout on this machine";
    const std::string slave = m_device.SlavePath();
    ASSERT_EQ(0, ::chown(slave.c_str(), 0, dialout->gr_gid));
    // Mode 0660 gives the owner and the group access and everybody else none.
    ASSERT_EQ(0, ::chmod(slave.c_str(), 0660));

    // The kernel checks this thread's file-system identity: as nobody it refuses the node for
    // real (EACCES), and the identity comes back afterwards. Nobody keeps records where nobody
    // may write.
    const TempDir nobodysState("tarvex-nobody-state");
    ASSERT_EQ(0, ::chmod(nobodysState.Path().c_str(), 0777));
    // The value is copied into a string, because the pointer from getenv may no longer be valid
    // after the setenv that follows.
    const std::string runState = std::getenv("XDG_STATE_HOME");
    ::setenv("XDG_STATE_HOME", nobodysState.Path().c_str(), 1);
    const AddedButNotLoggedIn lookup;
    // The window is handed the address of a local object, so the lookup must be reset before this
    // test returns.
    SetGroupLookup(&lookup);
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    Choose(1, "250", false);
    wxTEST_DIALOG(Program(),
                  ExpectMessage("Unable to connect to port!", kCaption, kStyle, {},
                                Reason(slave + " belongs to user root and group dialout (mode "
                                               "0660), and technician may not open it.\n\n"
                                               "technician was added to the group dialout, but "
                                               "has not logged in again since. Log out and log "
                                               "in again (a new terminal is not enough).")));
    ::setfsuid(0);
    ::setfsgid(0);
    ::setenv("XDG_STATE_HOME", runState.c_str(), 1);
    SetGroupLookup(nullptr);
    // These checks wait until the identity, the environment and the lookup are restored, so a
    // failure here leaves nothing changed for later tests.
    EXPECT_EQ("Opening port...Failed!", Status());
    EXPECT_EQ(0u, m_device.ReceivedCount());
}

TEST_F(DeviceOperations, ADeviceUnpluggedAtAnyByteGivesTwoBoxesInOrder)
{
    // The counts 0 to 4 cover each place where the five-byte command can be cut short. At 5 the
    // command would be complete.
    for (std::size_t sent = 0; sent < 5; ++sent)
    {
        // The unplug races with the sending, so a run whose device went too late is not taken as
        // the result.
        RunUntilUnpluggedInTime(3, [&] { return UnplugAt(sent); });
    }
    Access().SetPorts(m_ports);
}

TEST_F(DeviceOperations, APortRemovedAfterDiscoveryCannotBeOpened)
{
    // A link plays the port's node: deleting it makes the port disappear while the pseudo-terminal
    // behind it stays usable. The process id in the name keeps parallel runs apart.
    const std::string node = "/tmp/tarvex-port-" + std::to_string(::getpid());
    ASSERT_EQ(0, ::symlink(m_device.SlavePath().c_str(), node.c_str()));
    Access().SetPorts({{node, "pty"}});
    Access().PortCombo()->SetSelection(0);
    ::unlink(node.c_str());
    wxTEST_DIALOG(Zero(), ExpectMessage("Unable to connect to port!", kCaption, kStyle, {},
                                        Reason(node + " is not there: the adapter was unplugged, "
                                                      "or the system gave it another name. Plug "
                                                      "it in, choose the port again from the "
                                                      "list, then try again.")));
    EXPECT_EQ("Opening port...Failed!", Status());
    Access().SetPorts(m_ports);
}

TEST_F(DeviceOperations, ManyOperationsInARowLeaveNothingBehind)
{
    // At full timing each operation takes at least 560 or 650 ms, so the run is kept short;
    // what must not grow is the process's descriptors and memory.
    const int operations = 30;
    Choose(1, "500", false);
    const Bytes program = {0x40, 0xF2, 0x01, 0xF4, 0x00};
    const Bytes zero = {0x40, 0xA7};
    Bytes expected;
    std::size_t descriptorsAfterWarmUp = 0;
    long memoryAfterWarmUp = 0;
    for (int i = 0; i < operations; ++i)
    {
        const bool isProgram = i % 2 == 0;
        isProgram ? Program() : Zero();
        const Bytes& command = isProgram ? program : zero;
        // One device receives the whole series, so the expectation grows with it: 5 bytes after
        // the first operation, 7 after the second and 105 after all thirty.
        expected.insert(expected.end(), command.begin(), command.end());
        ASSERT_TRUE(m_device.WaitForReceived(expected.size())) << "operation " << i;
        EXPECT_EQ("Program Complete. Ready.", Status()) << "operation " << i;
        PumpEvents();
        // The baseline is taken after four operations, two of each kind, so that memory and
        // descriptors acquired once on first use do not count as growth.
        if (i == 3)
        {
            descriptorsAfterWarmUp = OpenDescriptors();
            memoryAfterWarmUp = ResidentKiB();
        }
    }
    EXPECT_EQ(expected, m_device.ReceivedBytes()) << "a command arrived incomplete or mixed";
    // This must match exactly: one descriptor lost per operation would show as 26 more, from the
    // operations after the baseline.
    EXPECT_EQ(descriptorsAfterWarmUp, OpenDescriptors());
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so there the resident size grows anyway.
    static_cast<void>(memoryAfterWarmUp);
#else
    // Resident memory moves in pages and with the allocator's habits, so unlike the descriptors it
    // gets some room.
    EXPECT_LE(ResidentKiB(), memoryAfterWarmUp + 1024) << "memory grew by more than 1 MiB";
#endif
}
} // namespace
