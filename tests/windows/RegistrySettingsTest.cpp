// The settings on Windows: the real main window under Wine keeps them in the registry of the
// Wine prefix, where the system's reg tool reads them back.

#include <cstdio>

#include <wx/display.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/RegistryTool.h"
#include "support/SerialCommTable.h"

namespace
{
// The tests plant values with Store or let Exit write them, open the main window, and read its
// controls and rectangle through MainFrameAccess and the frame. What the program stored is read
// back with QueryRegistryKey, outside the program's own store. SetUp fixes the port table first,
// so the selector's indexes are known. Where a test opens several windows, a scope ends each one
// before the next opens, so a later window can take its state only from the registry.
const char* const kSettingsKey = "HKCU\\Software\\Tarvex Controls";
const char* const kGroupKey = "HKCU\\Software\\Tarvex Controls\\5871";
// The same key as kGroupKey without its root, which SetRegistryValue takes as a separate handle.
const char* const kGroupPath = "Software\\Tarvex Controls\\5871";

// Gives a number the form in which the expected DWORD values are written: lower case, no leading
// zeros, so 50 becomes 0x32. The cast turns a negative number into its 32-bit pattern, and the
// longest result, ten characters and the NUL, fits the buffer.
std::string Hex(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(number));
    return text;
}

class RegistrySettings : public testing::Test
{
protected:
    // COM3 gets index 0 and COM5 index 1, which the selections below depend on.
    void SetUp() override
    {
        // Whatever Wine's table holds, the selector lists these two.
        ASSERT_TRUE(m_ports.Replace({{"\\Device\\Serial2", REG_SZ, SzData("COM3")},
                                     {"\\Device\\Serial4", REG_SZ, SzData("COM5")}}));
    }

    // Stores a value where the program keeps its settings.
    static void Store(const std::string& name, DWORD type, const std::string& data)
    {
        // A failed ASSERT returns from this helper only; the test is marked failed but runs on.
        ASSERT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, kGroupPath, name, type, data)) << name;
    }

    // Hands the frame a button event with id 0 instead of clicking a control, then waits until the
    // frame is gone, since the toolkit may destroy a window later than the handler that closes it.
    // Callers must not use the frame afterwards.
    static void Exit(FrameUnderTest& frame)
    {
        wxCommandEvent exit(wxEVT_BUTTON, 0);
        frame->GetEventHandler()->ProcessEvent(exit);
        ASSERT_TRUE(WaitFor([&] { return frame.Gone(); }));
    }

    SerialCommTable m_ports;
};

TEST_F(RegistrySettings, TheFirstStartFindsNothingAndStoresNothing)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    EXPECT_EQ(2u, m.PortCombo()->GetCount());
    EXPECT_EQ(wxNOT_FOUND, m.PortCombo()->GetSelection());
    // Windows creates both buttons cleared, so either one set would be the load's doing.
    EXPECT_FALSE(m.Sens4g()->GetValue());
    EXPECT_FALSE(m.Sens12g()->GetValue());
    EXPECT_EQ("", m.ThresholdCtrl()->GetValue());
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
    // The toolkit's store makes its own key, empty, when it opens; loading puts nothing in.
    const std::optional<RegKey> settings = QueryRegistryKey(kSettingsKey);
    EXPECT_TRUE(!settings || (settings->values.empty() && settings->subkeys.empty()))
        << "loading stored something";
}

TEST_F(RegistrySettings, ExitStoresEachKeyWithItsTypeAndTheNextStartRestoresThem)
{
    wxSize size;
    {
        FrameUnderTest frame;
        const MainFrameAccess m = frame.Access();
        m.PortCombo()->SetSelection(1);
        m.Sens12g()->SetValue(true);
        m.ThresholdCtrl()->SetValue("321");
        // Larger than the size the window opened with, so a second start that ignored the stored
        // size would be noticed.
        size = frame->GetSize() + wxSize(30, 20);
        // A negative edge, as Windows gives a maximised window, must survive a DWORD.
        frame->SetSize(-8, 50, size.x, size.y);
        PumpEvents();
        // Had the system adjusted the rectangle, the values expected below would not be those the
        // window really had.
        ASSERT_EQ(wxRect(-8, 50, size.x, size.y), frame->GetRect());
        Exit(frame);
    }
    const std::optional<RegKey> group = QueryRegistryKey(kGroupKey);
    ASSERT_TRUE(group.has_value());
    // The port is stored by name, not by index, and the threshold as text. PosX is -8 as a 32-bit
    // pattern, 0xfffffff8. Comparing whole maps also catches a value too many.
    const std::map<std::string, RegValue> expected = {
        {"Comport", {"REG_SZ", "COM5"}},        {"Sensitivity", {"REG_DWORD", "0x1"}},
        {"Threshold", {"REG_SZ", "321"}},       {"Width", {"REG_DWORD", Hex(size.x)}},
        {"Height", {"REG_DWORD", Hex(size.y)}}, {"PosX", {"REG_DWORD", "0xfffffff8"}},
        {"PosY", {"REG_DWORD", "0x32"}},
    };
    EXPECT_EQ(expected, group->values);
    const std::optional<RegKey> settings = QueryRegistryKey(kSettingsKey);
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->values.empty()) << "a value beside the group";
    EXPECT_EQ(std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Tarvex Controls\\5871"},
              settings->subkeys);

    FrameUnderTest again;
    const MainFrameAccess m = again.Access();
    EXPECT_EQ(1, m.PortCombo()->GetSelection());
    EXPECT_TRUE(m.Sens12g()->GetValue());
    EXPECT_FALSE(m.Sens4g()->GetValue());
    EXPECT_EQ("321", m.ThresholdCtrl()->GetValue());
    // Shows that 0xfffffff8 is read back as -8, not as a huge positive position.
    EXPECT_EQ(wxRect(-8, 50, size.x, size.y), again->GetRect());
}

TEST_F(RegistrySettings, NeitherSensitivityChosenIsStoredAsZeroAndReopensAs4g)
{
    {
        FrameUnderTest frame;
        ASSERT_FALSE(frame.Access().Sens4g()->GetValue() || frame.Access().Sens12g()->GetValue());
        Exit(frame);
    }
    std::optional<RegKey> group = QueryRegistryKey(kGroupKey);
    ASSERT_TRUE(group.has_value());
    // If the value were missing, operator[] would add an empty RegValue, which fails the
    // comparison. A stored 0 selects 4g on the next start, whereas a missing value leaves both
    // buttons clear, as the first test shows.
    EXPECT_EQ((RegValue{"REG_DWORD", "0x0"}), group->values["Sensitivity"]);
    FrameUnderTest again;
    EXPECT_TRUE(again.Access().Sens4g()->GetValue());
}

TEST_F(RegistrySettings, StoredTextsComeBackAsWrittenWithNoVariableExpanded)
{
    // Variables that Wine's environment has, so each would read back as another text.
    for (const char* text : {"%TEMP%", "%USERPROFILE%\\x", "$HOME"})
    {
        // Exit in the round before left a full group behind; each text starts without it.
        ASSERT_TRUE(RemoveStoredSettings());
        Store("Threshold", REG_SZ, SzData(text));
        Store("Comport", REG_SZ, SzData("COM5"));
        {
            FrameUnderTest frame;
            EXPECT_EQ(text, frame.Access().ThresholdCtrl()->GetValue()) << text;
            Exit(frame);
        }
        std::optional<RegKey> group = QueryRegistryKey(kGroupKey);
        ASSERT_TRUE(group.has_value());
        // The window showed the text unexpanded after loading; this checks that saving did not
        // change it either.
        EXPECT_EQ((RegValue{"REG_SZ", text}), group->values["Threshold"]) << text;
    }
}

TEST_F(RegistrySettings, APortNoLongerListedIsNotSelectedAndExitStoresEmptyText)
{
    Store("Comport", REG_SZ, SzData("COM9"));
    FrameUnderTest frame;
    EXPECT_EQ(wxNOT_FOUND, frame.Access().PortCombo()->GetSelection());
    EXPECT_EQ(2u, frame.Access().PortCombo()->GetCount()) << "the stored port was offered";
    Exit(frame);
    std::optional<RegKey> group = QueryRegistryKey(kGroupKey);
    ASSERT_TRUE(group.has_value());
    // The stored COM9 is overwritten, not kept. The REG_SZ type tells a written empty text from a
    // value that is absent.
    EXPECT_EQ((RegValue{"REG_SZ", ""}), group->values["Comport"]);
}

TEST_F(RegistrySettings, AWindowOutOfReachOfTheDisplaysKeepsItsFittedSize)
{
    ASSERT_GE(wxDisplay::GetCount(), 1u);
    // Starts empty, and a union with an empty rectangle yields the other one, so the first display
    // is taken whole.
    wxRect desktop;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        desktop.Union(wxDisplay(i).GetGeometry());
    ASSERT_FALSE(desktop.IsEmpty());
    wxSize fitted;
    {
        FrameUnderTest frame;
        // Measured with nothing stored: the size that refused rows must come back to.
        fitted = frame->GetSize();
    }

    struct Row
    {
        const char* what;
        wxRect stored;
        bool applied;
    };
    // Both differ from the fitted size, so an applied row cannot pass by chance.
    const int w = fitted.x + 50, h = fitted.y + 40;
    // On a single 1024 x 768 display at 0, 0, the second row starts at x = 1023 + 500 = 1523, past
    // the edge. The third is 1032 wide and is applied; the last is 1057 wide and is refused for
    // its width alone, as its corner lies on the display.
    const Row rows[] = {
        {"on a display", {desktop.x + 30, desktop.y + 60, w, h}, true},
        {"right of every display", {desktop.GetRight() + 500, desktop.y + 60, w, h}, false},
        // As Windows stores a window maximised on a 1024 x 768 screen: -4, -4, 1032 x 776. (A
        // larger one is capped by Windows itself, a few pixels beyond the screen.)
        {"a maximised frame over the edges",
         {desktop.x - 4, desktop.y - 4, desktop.width + 8, desktop.height + 8},
         true},
        {"wider than the displays together and their overhang",
         {desktop.x + 7, desktop.y + 61, desktop.width + 33, h},
         false},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(RemoveStoredSettings());
        Store("Width", REG_DWORD, DwordData(static_cast<DWORD>(row.stored.width)));
        Store("Height", REG_DWORD, DwordData(static_cast<DWORD>(row.stored.height)));
        // A negative edge wraps in the cast: -4 is stored as 0xfffffffc.
        Store("PosX", REG_DWORD, DwordData(static_cast<DWORD>(row.stored.x)));
        Store("PosY", REG_DWORD, DwordData(static_cast<DWORD>(row.stored.y)));
        FrameUnderTest frame;
        if (row.applied)
        {
            EXPECT_EQ(row.stored, frame->GetRect()) << row.what;
            continue;
        }
        EXPECT_EQ(fitted, frame->GetSize()) << row.what;
        // A refused row fixes no exact position, only that part of the window lies within the
        // displays' bounds.
        EXPECT_TRUE(desktop.Intersects(frame->GetRect())) << row.what << ": out of reach";
    }
}

TEST_F(RegistrySettings, ValuesOfAnotherTypeCountAsMissingWithoutABox)
{
    // Each would change the window if the store took it for the type the program reads.
    Store("Comport", REG_DWORD, DwordData(5));
    Store("Sensitivity", REG_SZ, SzData("1"));
    Store("Threshold", REG_DWORD, DwordData(250));
    Store("Width", REG_SZ, SzData("500"));
    Store("Height", REG_SZ, SzData("400"));
    Store("PosX", REG_SZ, SzData("30"));
    Store("PosY", REG_SZ, SzData("60"));
    // Loading happens while the frame is built; a modal box raised here would reach the test
    // main's hook, which fails the test.
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    EXPECT_EQ(wxNOT_FOUND, m.PortCombo()->GetSelection());
    EXPECT_FALSE(m.Sens4g()->GetValue());
    EXPECT_FALSE(m.Sens12g()->GetValue());
    EXPECT_EQ("", m.ThresholdCtrl()->GetValue());
    // The same state as a first start with nothing stored.
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
}

TEST_F(RegistrySettings, TheUsersKeyIsReadBeforeTheMachineWideOne)
{
    ASSERT_TRUE(
        SetRegistryValue(HKEY_LOCAL_MACHINE, kGroupPath, "Threshold", REG_SZ, SzData("111")));
    {
        FrameUnderTest frame;
        EXPECT_EQ("111", frame.Access().ThresholdCtrl()->GetValue()) << "only the machine's key";
    }
    // The machine's 111 stays in place, so 222 in the window shows which key wins.
    Store("Threshold", REG_SZ, SzData("222"));
    {
        FrameUnderTest frame;
        EXPECT_EQ("222", frame.Access().ThresholdCtrl()->GetValue()) << "both keys";
        Exit(frame);
    }
    std::optional<RegKey> machine = QueryRegistryKey("HKLM\\Software\\Tarvex Controls\\5871");
    ASSERT_TRUE(machine.has_value());
    // The window held 222 at Exit, so an unchanged 111 shows that saving left the machine's value
    // alone.
    EXPECT_EQ((RegValue{"REG_SZ", "111"}), machine->values["Threshold"]) << "Exit wrote there";
}
} // namespace
