// Test main for the Windows GUI tests: a real wxApp on the display of the Wine session. An
// assert or a modal box that no test expects fails the test instead of hanging the run, and
// every test starts and ends with no settings stored.

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "RegistryTool.h"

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

// A log message left unflushed would pop up as a box after the hooks are gone.
class PerTestState : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        EXPECT_TRUE(RemoveStoredSettings()) << "settings of an earlier test are in the way";
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        wxLog::FlushActive();
        RemoveStoredSettings();
    }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    UnexpectedDialogHook unexpected;
    unexpected.Register();
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestState);

    const int result = RUN_ALL_TESTS();

    wxLog::FlushActive();
    unexpected.Unregister();
    wxEntryCleanup();
    return result;
}
