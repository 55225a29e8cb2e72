// Test main for the GUI tests: a real wxApp on the display that with-xvfb.sh or with-weston.sh
// (Linux: an X server or a Wayland compositor) or the Wine session (Windows) provides. An assert
// or a modal box that no test expects fails the test instead of hanging the run, and every test
// starts and ends with no settings stored.

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "settings/SettingsStore.h"
#include "support/GuiTest.h"
#include "support/TestMain.h"

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assert in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

// Any modal box that no wxTEST_DIALOG expects fails the test and is dismissed.
class UnexpectedDialogHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            text += ": " + box->GetMessage();
        ADD_FAILURE() << "unexpected modal box: " << text.utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Each test starts with no settings stored, and leaves none; a log message left unflushed would
// pop up as a box after the hooks are gone.
class PerTestState : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        EXPECT_TRUE(UseFreshSettings()) << "cannot start the test with no settings stored";
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        wxLog::FlushActive();
        RemoveFreshSettings();
    }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    // Never the developer's own settings or records.
    UseFreshSettings();
#ifndef _WIN32
    const RunStateHome records; // on Windows they go to the test's own Wine prefix
#endif

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "cannot start the toolkit: no display to connect to (run under "
                             "tests/support/with-xvfb.sh or with-weston.sh, which set DISPLAY "
                             "or WAYLAND_DISPLAY)\n");
        return 1;
    }
    SetUpSettingsStore();
    wxSetAssertHandler(FailOnAssert);
    UnexpectedDialogHook unexpected;
    unexpected.Register();
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestState);

    const int result = RUN_ALL_TESTS();

    wxLog::FlushActive();
    unexpected.Unregister();
    wxEntryCleanup();
    RemoveFreshSettings();
    return TestRunExitCode(result);
}
