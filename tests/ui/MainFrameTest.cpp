// The main window as the user meets it: controls, layout, menus, the event table and resizing.

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

#include "settings/SettingsStore.h"
#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"

namespace
{
// Each test starts with a configuration home of its own. The checks that a settings file exists,
// or does not, mean something only if no earlier test has left one behind.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override { UseFreshConfigHome(); }
};

// The size_t parameter matters: GetItem is overloaded for a window, a sizer and an index, and a
// bare literal 0 passed to it directly would be ambiguous. An index past the end gives null.
wxSizerItem* ItemOf(wxSizer* sizer, size_t index)
{
    return sizer->GetItem(index);
}

TEST_F(MainWindow, IsBuiltAsTheUserFirstSeesIt)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();

    EXPECT_EQ("Tarvex - Accelerometer", frame->GetTitle());
    EXPECT_TRUE(frame->HasFlag(wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX | wxCLOSE_BOX));
    EXPECT_TRUE(frame->GetIcon().IsOk());
    EXPECT_EQ(32, frame->GetIcon().GetWidth());

    // Controls: label, identifier and the style bits that matter.
    EXPECT_TRUE(m.PortCombo()->HasFlag(wxCB_READONLY));
    EXPECT_FALSE(m.PortCombo()->HasFlag(wxCB_SORT));
    EXPECT_EQ(wxNOT_FOUND, m.PortCombo()->GetSelection());
    EXPECT_EQ("", m.PortCombo()->GetValue());
    struct ButtonRow
    {
        // Identifiers matter as much as labels: the event test further down sends identifier 0
        // straight to the frame, without touching a control.
        wxButton* button;
        const char* label;
        int id;
    };
    for (const ButtonRow& row :
         {ButtonRow{m.ZeroButton(), "Send Zero Command", 2},
          ButtonRow{m.ProgramButton(), "Program", 1}, ButtonRow{m.ExitButton(), "Exit", 0}})
    {
        EXPECT_EQ(row.label, row.button->GetLabel()) << row.label;
        EXPECT_EQ(row.id, row.button->GetId()) << row.label;
    }
    EXPECT_EQ("4g", m.Sens4g()->GetLabel());
    EXPECT_EQ("12g", m.Sens12g()->GetLabel());
    EXPECT_FALSE(m.Sens12g()->GetValue());
    EXPECT_EQ("Threshold Value (0-500)", m.ThresholdLabel()->GetLabel());
    EXPECT_TRUE(m.ThresholdLabel()->HasFlag(wxALIGN_RIGHT));
    EXPECT_TRUE(m.BlankLabel1()->HasFlag(wxALIGN_RIGHT));
    EXPECT_EQ("", m.BlankLabel1()->GetLabel());
    EXPECT_EQ("", m.BlankLabel2()->GetLabel());
    EXPECT_EQ(3, m.ThresholdCtrl()->GetId());
    EXPECT_EQ("", m.ThresholdCtrl()->GetValue());
    EXPECT_TRUE(m.ThresholdCtrl()->IsEditable());
    EXPECT_FALSE(m.ThresholdCtrl()->IsMultiLine());

    for (wxWindow* control :
         {static_cast<wxWindow*>(m.PortCombo()), static_cast<wxWindow*>(m.ZeroButton()),
          static_cast<wxWindow*>(m.ThresholdLabel()), static_cast<wxWindow*>(m.ThresholdCtrl()),
          static_cast<wxWindow*>(m.ProgramButton()), static_cast<wxWindow*>(m.ExitButton())})
    {
        // The parent is the frame itself, with no panel between, so the frame's own sizer places
        // these controls. The &* turns the test's wrapper into a plain pointer for the comparison.
        EXPECT_EQ(&*frame, control->GetParent()) << control->GetLabel();
    }
    // The sensitivity buttons sit in the "Sensitivity" box.
    auto* box = dynamic_cast<wxStaticBox*>(m.Sens4g()->GetParent());
    // A fatal check, because the box is dereferenced next.
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Sensitivity", box->GetLabel());
    EXPECT_EQ(box, m.Sens12g()->GetParent());

    // Menus.
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(2u, bar->GetMenuCount());
    EXPECT_EQ("&File", bar->GetMenuLabel(0));
    EXPECT_EQ("&Help", bar->GetMenuLabel(1));
    // Both menus must hold their one item before position 0 is looked up and dereferenced below.
    ASSERT_EQ(1u, bar->GetMenu(0)->GetMenuItemCount());
    ASSERT_EQ(1u, bar->GetMenu(1)->GetMenuItemCount());
    const wxMenuItem* exitItem = bar->GetMenu(0)->FindItemByPosition(0);
    const wxMenuItem* aboutItem = bar->GetMenu(1)->FindItemByPosition(0);
    EXPECT_EQ("E&xit", exitItem->GetItemLabel());
    // The same identifier as the "Exit" button, so menu item and button differ only in the type of
    // event they send.
    EXPECT_EQ(0, exitItem->GetId());
    EXPECT_EQ("About", aboutItem->GetItemLabel());
    EXPECT_EQ(4, aboutItem->GetId());
    EXPECT_EQ("", exitItem->GetHelp());

    // Status bar, focus and the fitted size that is also the smallest.
    ASSERT_EQ(m.StatusBar(), frame->GetStatusBar());
    EXPECT_EQ(1, m.StatusBar()->GetFieldsCount());
    EXPECT_EQ("Ready to Program", m.StatusBar()->GetStatusText(0));
    EXPECT_TRUE(m.StatusBar()->HasFlag(wxSTB_SIZEGRIP));
    EXPECT_EQ(m.ProgramButton(), wxWindow::FindFocus());
    EXPECT_EQ(frame->GetMinSize(), frame->GetSize());
    // The line above would also hold for a window fixed at 300 by 300 with that as its minimum;
    // this one rules that out.
    EXPECT_NE(wxSize(300, 300), frame->GetSize());
}

TEST_F(MainWindow, LaysOutItsControlsAsDesigned)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();

    wxSizer* column = frame->GetSizer();
    ASSERT_NE(nullptr, column);
    // The exact count makes indexes 0 to 4 valid below, and an added or removed row fails here
    // instead of shifting the others.
    ASSERT_EQ(5u, column->GetItemCount());
    // GetSizer gives null for an item that holds a window. Item 1 is left out because it is the
    // zero button itself; the four others are checked together below.
    wxSizer* portRow = ItemOf(column, 0)->GetSizer();
    wxSizer* sensitivity = ItemOf(column, 2)->GetSizer();
    wxSizer* grid = ItemOf(column, 3)->GetSizer();
    wxSizer* buttonRow = ItemOf(column, 4)->GetSizer();
    ASSERT_TRUE(portRow && sensitivity && grid && buttonRow);
    ASSERT_NE(nullptr, dynamic_cast<wxFlexGridSizer*>(grid));
    // With two columns, grid items 0 and 1 form the top row and items 2 and 3 the threshold row.
    EXPECT_EQ(2, dynamic_cast<wxFlexGridSizer*>(grid)->GetCols());
    EXPECT_EQ(0, dynamic_cast<wxFlexGridSizer*>(grid)->GetVGap());

    struct Row
    {
        const char* what;
        wxSizerItem* item;
        wxWindow* window; // null where the item is a sizer or an unnamed label
        // The share of spare space along the sizer's direction. In the column only the threshold
        // grid has one, so it takes extra height; in the button row only the filler has one, which
        // pushes "Exit" to the right.
        int proportion;
        int flags;
        int border;
    };
    const Row rows[] = {
        {"port row", ItemOf(column, 0), nullptr, 0, wxALIGN_CENTER, 5},
        {"zero button", ItemOf(column, 1), m.ZeroButton(), 0, wxEXPAND | wxALL, 10},
        {"sensitivity box", ItemOf(column, 2), nullptr, 0, wxEXPAND | wxALL, 10},
        {"threshold grid", ItemOf(column, 3), nullptr, 1, wxALL, 5},
        {"button row", ItemOf(column, 4), nullptr, 0, wxEXPAND | wxALL, 1},
        {"port label", ItemOf(portRow, 0), nullptr, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5},
        {"port selector", ItemOf(portRow, 1), m.PortCombo(), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5},
        {"4g", ItemOf(sensitivity, 0), m.Sens4g(), 0, wxALL, 5},
        {"12g", ItemOf(sensitivity, 1), m.Sens12g(), 0, wxALL, 5},
        {"blank 1", ItemOf(grid, 0), m.BlankLabel1(), 0, wxEXPAND | wxALL, 2},
        {"blank 2", ItemOf(grid, 1), m.BlankLabel2(), 0, wxLEFT, 25},
        {"threshold label", ItemOf(grid, 2), m.ThresholdLabel(), 1,
         wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_VERTICAL, 10},
        {"threshold field", ItemOf(grid, 3), m.ThresholdCtrl(), 0, wxLEFT | wxRIGHT | wxBOTTOM, 10},
        {"program", ItemOf(buttonRow, 0), m.ProgramButton(), 0, wxALL, 5},
        {"filler", ItemOf(buttonRow, 1), nullptr, 1, wxEXPAND | wxALL, 0},
        {"exit", ItemOf(buttonRow, 2), m.ExitButton(), 0, wxALL, 5},
    };
    for (const Row& row : rows)
    {
        // A child sizer with too few items yields a null item while the table is built; this stops
        // the test before it is dereferenced.
        ASSERT_NE(nullptr, row.item) << row.what;
        if (row.window)
        {
            EXPECT_EQ(row.window, row.item->GetWindow()) << row.what;
        }
        EXPECT_EQ(row.proportion, row.item->GetProportion()) << row.what;
        // Compared for equality, so a flag too many fails as well as one missing.
        EXPECT_EQ(row.flags, row.item->GetFlag()) << row.what;
        EXPECT_EQ(row.border, row.item->GetBorder()) << row.what;
    }
    // The port label and the filler have no window in the table, so they are reached through their
    // sizer items and known by type and text.
    auto* portLabel = dynamic_cast<wxStaticText*>(ItemOf(portRow, 0)->GetWindow());
    ASSERT_NE(nullptr, portLabel);
    EXPECT_EQ("Programmer COMM Port", portLabel->GetLabel());
    auto* filler = dynamic_cast<wxStaticText*>(ItemOf(buttonRow, 1)->GetWindow());
    ASSERT_NE(nullptr, filler);
    EXPECT_EQ("", filler->GetLabel());
}

TEST_F(MainWindow, ExtraWidthGoesToTheFullWidthRowsOnly)
{
    FrameUnderTest frame;
    const MainFrameAccess m = frame.Access();
    const wxSize fitted = frame->GetSize();
    // Measured before the resize, as the checks below compare against these values.
    const int zeroWidth = m.ZeroButton()->GetSize().x;
    const int comboWidth = m.PortCombo()->GetSize().x;
    const wxPoint thresholdAt = m.ThresholdCtrl()->GetPosition();

    frame->SetSize(fitted.x + 200, fitted.y + 100);
    // A window system may apply a new size only after SetSize has returned, so the test waits for
    // it.
    ASSERT_TRUE(
        WaitFor([&] { return frame->GetSize() == wxSize(fitted.x + 200, fitted.y + 100); }));
    // Places the controls for the new size now, whether or not the size event has been handled.
    frame->Layout();

    const int clientWidth = frame->GetClientSize().x;
    // The 10 pixel borders stay as they are, so the button gains all 200 pixels.
    EXPECT_EQ(zeroWidth + 200, m.ZeroButton()->GetSize().x);
    EXPECT_EQ(m.ZeroButton()->GetSize().x, m.Sens4g()->GetParent()->GetSize().x);
    // "Exit" keeps to the right edge, inside its 5 and 1 pixel borders.
    EXPECT_EQ(clientWidth - 6, m.ExitButton()->GetRect().GetRight() + 1);
    // The port row stays centred at its own width; the threshold grid stays at the left.
    // cppcheck-suppress knownConditionTrueFalse ; the resize above may have changed it
    EXPECT_EQ(comboWidth, m.PortCombo()->GetSize().x);
    // Siblings follow the order of creation, so this is the port label; its 5 pixel border is
    // taken off to reach the row's edge.
    const int rowLeft = m.PortCombo()->GetPrevSibling()->GetPosition().x - 5;
    const int rowRight = m.PortCombo()->GetRect().GetRight() + 1 + 5;
    // Whole pixels can put the centre off by a half: a row 200 wide in 501 starts at 150, with its
    // centre at 250 against 250.5.
    EXPECT_NEAR(clientWidth / 2.0, (rowLeft + rowRight) / 2.0, 1.0);
    EXPECT_EQ(thresholdAt.x, m.ThresholdCtrl()->GetPosition().x);
}

TEST_F(MainWindow, CannotBeMadeSmallerThanItsLayout)
{
    FrameUnderTest frame;
    const wxSize fitted = frame->GetSize();
    frame->SetSize(fitted.x / 2, fitted.y / 2);
    // No new size is expected, so there is nothing to wait for; pumping lets a wrongly accepted
    // one arrive.
    PumpEvents();
    EXPECT_GE(frame->GetSize().x, fitted.x);
    EXPECT_GE(frame->GetSize().y, fitted.y);
}

TEST_F(MainWindow, FileExitAndTheExitButtonSaveAndClose)
{
    for (const wxEventType type : {wxEVT_MENU, wxEVT_BUTTON})
    {
        // Needed again in each round: the file saved in the first would satisfy the second round's
        // check by itself.
        UseFreshConfigHome();
        FrameUnderTest frame;
        wxCommandEvent exit(type, 0);
        frame->GetEventHandler()->ProcessEvent(exit);
        // A closed window is destroyed later, from the event loop, so its end has to be waited
        // for.
        EXPECT_TRUE(WaitFor([&] { return frame.Gone(); })) << "event type " << type;
        EXPECT_TRUE(wxFileName::FileExists(SettingsFilePath())) << "event type " << type;
    }
}

TEST_F(MainWindow, TheCloseBoxClosesWithoutSaving)
{
    FrameUnderTest frame;
    frame->Close(); // what the title bar's close box sends: a close that could be vetoed
    EXPECT_TRUE(WaitFor([&] { return frame.Gone(); }));
    // The counterpart of the test above: leaving through "Exit" writes the file, closing the
    // window does not.
    EXPECT_FALSE(wxFileName::FileExists(SettingsFilePath()));
}

TEST_F(MainWindow, ARealClickOnExitEndsTheWindow)
{
    FrameUnderTest frame;
    wxButton* exitButton = frame.Access().ExitButton();
    wxUIActionSimulator input;
    // The simulator takes screen coordinates; the offset puts the pointer just inside the button's
    // corner.
    input.MouseMove(exitButton->GetScreenRect().GetPosition() + wxPoint(5, 5));
    // Lets the button see the pointer arrive before the click is sent.
    PumpEvents();
    input.MouseClick();
    EXPECT_TRUE(WaitFor([&] { return frame.Gone(); }))
        << "a real mouse click on \"Exit\" did not close the window (is XTEST available?)";
    // Shows that the real button leads to the same saving exit as the event sent directly.
    EXPECT_TRUE(wxFileName::FileExists(SettingsFilePath()));
}
} // namespace
