/*
 * Sends the frame the menu event for its about box twice and checks what each showing displays.
 * The expectation class is handed to wxTEST_DIALOG, inspects the dialog in place of a user and
 * answers OK, so the modal call returns. On the way it stores the dialog in a weak reference owned
 * by the test. The test reads that reference twice: right after the call, when the box must still
 * exist, and later, when it must have become null.
 */
#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"
#include "ui/AboutDlg.h"

namespace
{
// Answers the about box with OK after checking what it shows.
class ExpectAbout : public wxModalExpectation
{
public:
    explicit ExpectAbout(wxWeakRef<wxDialog>& seen) : m_seen(seen) {}

protected:
    int Invoke(wxDialog* dialog) const override
    {
        auto* about = dynamic_cast<AboutDlg*>(dialog);
        // wxID_NONE is the answer of a wx expectation that does not recognise the dialog it was
        // given.
        if (!about)
            return wxID_NONE;
        m_seen = about;
        EXPECT_EQ("Tarvex - About", about->GetTitle());
        EXPECT_EQ("AboutDlg", about->GetName());
        wxSizer* column = about->GetSizer();
        EXPECT_TRUE(column && column->GetItemCount() == 2);
        // EXPECT_TRUE only records a failure, so this return keeps the lines below from using a
        // null sizer or a missing item, and still closes the box.
        if (!column || column->GetItemCount() != 2)
            return wxID_OK;
        auto* text = dynamic_cast<wxStaticText*>(column->GetItem(size_t(0))->GetWindow());
        auto* ok = dynamic_cast<wxButton*>(column->GetItem(size_t(1))->GetWindow());
        EXPECT_TRUE(text && ok);
        if (!text || !ok)
            return wxID_OK;
        EXPECT_EQ("Tarvex Accelerometer Programmer\nVersion 1.0\nProduct Number: 587100\n"
                  "https://www.tarvex.example",
                  text->GetLabel());
        EXPECT_TRUE(text->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
        EXPECT_EQ(wxALL | wxALIGN_CENTRE, column->GetItem(size_t(0))->GetFlag());
        EXPECT_EQ(15, column->GetItem(size_t(0))->GetBorder());
        EXPECT_EQ(wxID_OK, ok->GetId());
        EXPECT_EQ("OK", ok->GetLabel());
        EXPECT_EQ(wxBOTTOM | wxALIGN_CENTRE, column->GetItem(size_t(1))->GetFlag());
        EXPECT_EQ(10, column->GetItem(size_t(1))->GetBorder());
        EXPECT_EQ(about->GetMinSize(), about->GetSize());
        return wxID_OK;
    }

    wxString GetDefaultDescription() const override { return "the about box"; }

private:
    wxWeakRef<wxDialog>& m_seen;
};

TEST(AboutBox, ShowsTheProductModallyAndIsDestroyedAfterEachShowing)
{
    UseFreshConfigHome();
    FrameUnderTest frame;
    wxWeakRef<wxDialog> first;
    wxWeakRef<wxDialog> second;

    wxCommandEvent about(wxEVT_MENU, 4);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(about), ExpectAbout(first));
    // The weak reference clears itself when the window dies. It must still be set here, because
    // the parent is read next.
    ASSERT_TRUE(first);
    EXPECT_EQ(&*frame, first->GetParent());
    EXPECT_TRUE(WaitFor([&] { return !first; })) << "the first box was not destroyed";

    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(about), ExpectAbout(second));
    ASSERT_TRUE(second);
    EXPECT_TRUE(WaitFor([&] { return !second; })) << "the second box was not destroyed";
}
} // namespace
