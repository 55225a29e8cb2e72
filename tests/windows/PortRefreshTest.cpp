// The port selector on Windows follows the registry's table of ports while the window is open:
// the list is read again when it drops down, and the chosen port keeps being chosen by name.

#include <wx/combobox.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "support/RegistryTool.h"
#include "support/SerialCommTable.h"

namespace
{
using Value = SerialCommTable::Value;

Value Port(const char* device, const char* name)
{
    return {device, REG_SZ, SzData(name)};
}

std::vector<std::string> Items(const wxComboBox* combo)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        items.push_back(combo->GetString(i).utf8_string());
    return items;
}

class WindowsPortRefresh : public testing::Test
{
protected:
    void SetUp() override
    {
        // Wine enumerates by value name, so the names set the order: Serial2 before Serial5.
        ASSERT_TRUE(m_ports.Replace({Port("\\Device\\Serial5", "COM6")}));
    }

    // Drops the real list down, as a click on its arrow does, and closes it again.
    static void OpenList(wxComboBox* combo)
    {
        combo->Popup();
        PumpEvents();
        combo->Dismiss();
        PumpEvents();
    }

    SerialCommTable m_ports;
};
} // namespace

TEST_F(WindowsPortRefresh, TheListFollowsTheRegistryAndKeepsTheChosenPortByName)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    wxComboBox* combo = m.PortCombo();
    ASSERT_EQ(std::vector<std::string>{"COM6"}, Items(combo));
    combo->SetSelection(0);

    struct Step
    {
        const char* what;
        std::vector<Value> table; // empty with present false: no table at all
        bool present;
        std::vector<std::string> items;
        std::string selected;
    };
    const Step steps[] = {
        {"an adapter plugged in before the chosen one",
         {Port("\\Device\\Serial5", "COM6"), Port("\\Device\\Serial2", "COM3")},
         true,
         {"COM3", "COM6"},
         "COM6"},
        {"the chosen adapter unplugged", {Port("\\Device\\Serial2", "COM3")}, true, {"COM3"}, ""},
        {"the table emptied", {}, true, {"COM1", "COM2", "COM3", "COM4"}, ""},
        {"the table gone", {}, false, {}, ""},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.present ? m_ports.Replace(step.table) : m_ports.Remove());
        OpenList(combo);
        EXPECT_EQ(step.items, Items(combo));
        EXPECT_EQ(step.selected, combo->GetStringSelection().utf8_string());
        // Item i stays entry i, so Program opens the port the chosen item names.
        ASSERT_EQ(combo->GetCount(), m.PortNames().size());
        for (unsigned i = 0; i < combo->GetCount(); ++i)
            EXPECT_EQ(combo->GetString(i).utf8_string(), m.PortNames()[i].name);
    }
}
