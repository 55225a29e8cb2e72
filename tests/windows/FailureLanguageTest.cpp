// Windows speaks the user's language, and its words for an error come in that language's code
// page unless asked for in UTF-16. The test runs with a Chinese user locale (its CTest
// environment): a port that fails keeps the system's Chinese words, and every word of ours, in
// the box's secondary text.

#include <windows.h>

#include "common/win32/SystemWords.h"
#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"

TEST(WindowsFailureLanguage, ThePortsFailureKeepsTheSystemsChineseWordsInTheBox)
{
    if (GetACP() != 936)
        GTEST_SKIP() << "Windows does not speak Chinese here (code page " << GetACP()
                     << "): the Linux locale zh_CN.UTF-8 is missing (sh scripts/install-deps.sh "
                        "windows makes it)";
    const std::string words = WindowsSystemWords(ERROR_INVALID_HANDLE);
    ASSERT_TRUE(std::any_of(words.begin(), words.end(), [](char c) { return (c & 0x80) != 0; }))
        << "the system's words are not Chinese: " << words;

    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    // The null device opens as a port does, and refuses a serial port's settings.
    m.SetPorts({{"NUL", ""}});
    m.PortCombo()->SetSelection(0);
    m.ThresholdCtrl()->SetValue("250");
    wxCommandEvent click(wxEVT_BUTTON, m.ProgramButton()->GetId());
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(click),
                  ExpectMessage("Unable to connect to port!", "Tarvex - 5871 Error",
                                wxOK | wxICON_ERROR, {},
                                [&](const std::string& shown)
                                {
                                    EXPECT_EQ("NUL could not be opened or set up: " + words +
                                                  " (error 6). Check the adapter and its cable, "
                                                  "then try again.",
                                              shown);
                                }));
}
