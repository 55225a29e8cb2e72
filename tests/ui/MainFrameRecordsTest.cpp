// The window keeps a record of every operation that tries a port: one whole JSON line, on disk
// before the outcome is shown; a record that cannot be kept changes nothing of the operation
// and is told once a run in a box of its own.

#include "support/GuiTest.h" // first: it chooses the modal hook of wxTEST_DIALOG

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "records/RecordFile.h"
#include "support/MainFrameAccess.h"
#include "support/PtyDevice.h"
#include "support/RecordKeys.h"
#include "support/TempDir.h"

namespace
{
const char* const kCaption = "Tarvex - 5871 Error";

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WindowRecords : public testing::Test
{
protected:
    void SetUp() override
    {
        m_runState = std::getenv("XDG_STATE_HOME");
        ::setenv("XDG_STATE_HOME", m_state.Path().c_str(), 1);
        UseFreshConfigHome();
        m_frame = std::make_unique<FrameUnderTest>();
        m_frame->Access().SetPorts({{"/dev/tarvex-no-such-port", "none"}, {m_device.SlavePath(), "pty"}});
    }
    void TearDown() override
    {
        m_frame.reset();
        ::setenv("XDG_STATE_HOME", m_runState.c_str(), 1);
    }

    void Press(int id) const
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        (*m_frame)->GetEventHandler()->ProcessEvent(click);
    }
    void Choose(int index, const char* threshold, bool range12g) const
    {
        m_frame->Access().PortCombo()->SetSelection(index);
        m_frame->Access().ThresholdCtrl()->SetValue(threshold);
        (range12g ? m_frame->Access().Sens12g() : m_frame->Access().Sens4g())->SetValue(true);
    }
    std::string Status() const
    {
        return m_frame->Access().StatusBar()->GetStatusText(0).utf8_string();
    }
    std::string RecordPath() const { return m_state.Path() + "/tarvex-programmer/records.jsonl"; }

    TempDir m_state{"tarvex-window-records"};
    std::string m_runState;
    PtyDevice m_device;
    std::unique_ptr<FrameUnderTest> m_frame;
};
} // namespace

TEST_F(WindowRecords, ProgramAndZeroEachAppendOneLineWithEveryKey)
{
    Choose(1, "250", true);
    Press(1);
    ASSERT_EQ("Program Complete. Ready.", Status());
    Press(2);
    ASSERT_EQ("Program Complete. Ready.", Status());

    const std::vector<std::string> lines = Lines(RecordPath());
    ASSERT_EQ(2u, lines.size());
    const nlohmann::ordered_json program = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(kRecordKeysInOrder, KeysInOrder(program));
    EXPECT_EQ("tarvex-programmer", program["program"]);
    EXPECT_EQ("program", program["operation"]);
    EXPECT_EQ(m_device.SlavePath(), program["port"]);
    EXPECT_EQ("12g", program["range"]);
    EXPECT_EQ(250, program["threshold"]);
    EXPECT_EQ("40 F2 00 FA 01", program["bytes"]);
    EXPECT_EQ(5, program["sent"]);
    EXPECT_EQ("done", program["outcome"]);
    EXPECT_TRUE(program["error"].is_null());
    // From the open to the close: the settle time and a pause after each byte.
    EXPECT_GE(program["duration_ms"].get<long>(), 650);
    EXPECT_TRUE(program["unit"].is_null());
    EXPECT_TRUE(program["station"].is_null());
    // The window is one port of no fixture, and never a station: the first try of no batch.
    EXPECT_TRUE(program["socket"].is_null());
    EXPECT_TRUE(program["batch"].is_null());
    EXPECT_EQ(1, program["attempt"]);

    const nlohmann::json zero = nlohmann::json::parse(lines[1]);
    EXPECT_EQ("zero", zero["operation"]);
    EXPECT_EQ("40 A7", zero["bytes"]);
    EXPECT_TRUE(zero["range"].is_null());
    EXPECT_TRUE(zero["threshold"].is_null());
    EXPECT_GE(zero["time"].get<std::string>(), program["time"].get<std::string>());
}

TEST_F(WindowRecords, AFailedOpenIsRecordedAndARefusalBeforeAnyPortIsNot)
{
    Choose(0, "abc", false);
    wxTEST_DIALOG(Press(1), ExpectMessage("Invalid Trigger Value.", kCaption, wxOK | wxICON_ERROR));
    Choose(0, "250", false);
    wxTEST_DIALOG(Press(1), ExpectMessage("Unable to connect to port!", kCaption,
                                          wxOK | wxICON_ERROR));

    const std::vector<std::string> lines = Lines(RecordPath());
    ASSERT_EQ(1u, lines.size());
    const nlohmann::json failed = nlohmann::json::parse(lines[0]);
    EXPECT_EQ("failed", failed["outcome"]);
    EXPECT_EQ(0, failed["sent"]);
    EXPECT_EQ("/dev/tarvex-no-such-port", failed["port"]);
    EXPECT_NE(std::string::npos, failed["error"].get<std::string>().find("tarvex-no-such-port"));
}

TEST_F(WindowRecords, AnUnwritableRecordChangesNothingAndIsToldOnceARun)
{
    // A file where the records' folder should be: no user, root included, can write there.
    std::ofstream(m_state.Path() + "/tarvex-programmer") << "not a folder";
    Choose(1, "250", false);
    const auto namesTheFile = [this](const std::string& shown) {
        EXPECT_NE(std::string::npos, shown.find(RecordPath())) << shown;
        EXPECT_NE(std::string::npos, shown.find("Programming goes on without records")) << shown;
    };
    wxTEST_DIALOG(Press(1), ExpectMessage("The operation could not be recorded.", kCaption,
                                          wxOK | wxICON_WARNING, {}, namesTheFile));
    EXPECT_EQ("Program Complete. Ready.", Status());
    ASSERT_TRUE(m_device.WaitForReceived(5));

    // The second operation goes the same way, without a second box.
    Press(2);
    EXPECT_EQ("Program Complete. Ready.", Status());
    ASSERT_TRUE(m_device.WaitForReceived(7));
    EXPECT_EQ((std::vector<unsigned char>{0x40, 0xF2, 0x00, 0xFA, 0x00, 0x40, 0xA7}),
              m_device.ReceivedBytes());
}
