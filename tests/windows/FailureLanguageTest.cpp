// Windows speaks the user's language, and its words for an error come in that language's code
// page unless asked for in UTF-16. The test runs with a Chinese user locale (its CTest
// environment): a port that fails keeps the system's Chinese words, and every word of ours, in
// the box's secondary text.

#include <windows.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"

namespace
{
// The system's own words for the error, as UTF-8, without the line end.
std::string SystemWords(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words;
    if (length > 0)
    {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        words.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &words[0], size, nullptr,
                            nullptr);
    }
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
        words.pop_back();
    return words;
}
} // namespace

TEST(WindowsFailureLanguage, ThePortsFailureKeepsTheSystemsChineseWordsInTheBox)
{
    if (GetACP() != 936)
        GTEST_SKIP() << "Windows does not speak Chinese here (code page " << GetACP()
                     << "): the Linux locale zh_CN.UTF-8 is missing (sh scripts/install-deps.sh "
                        "windows makes it)";
    const std::string words = SystemWords(ERROR_INVALID_HANDLE);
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
