/*
 * Builds the main window and handles its Exit and About commands. The constructor creates the
 * controls, lists the ports, fits the frame to its layout and then lets LoadSettings put back the
 * stored choices. From there the event table leads menu items and buttons to their handlers by
 * identifier, with the device operations going to OnProgram and OnZero. The port selector and
 * m_portNames are kept in step, so a selected index names an entry directly. Exit stores the
 * settings before it closes the frame.
 */
#include "ui/MainFrame.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "ui/AboutDlg.h"

#ifdef __WXMSW__
#include <wx/msw/wrapwin.h>
#else
// Windows takes the icon from the program's resources.
#include "resources/progicon.xpm"
#endif

namespace
{
// wxTRANSLATE only marks the text for extraction and leaves it English. The lookup happens at each
// use through wxGetTranslation, because these constants are initialised before a language can be
// set.
const char* const kReadyText = wxTRANSLATE("Ready to Program");
const char* const kAboutTitle = wxTRANSLATE("Tarvex - About");
const char* const kAboutText = wxTRANSLATE("Tarvex Accelerometer Programmer\n"
                                           "Version 1.0\n"
                                           "Product Number: 587100\n"
                                           "https://www.tarvex.example");
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(ID_EXIT, MainFrame::OnExit)
    EVT_MENU(ID_ABOUT, MainFrame::OnAbout)
    EVT_BUTTON(ID_EXIT, MainFrame::OnExit)
    EVT_BUTTON(ID_PROGRAM, MainFrame::OnProgram)
    EVT_BUTTON(ID_ZERO, MainFrame::OnZero)
wxEND_EVENT_TABLE()
// clang-format on

MainFrame::MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT));
    SetIcon(wxICON(PROGICON));

    auto* mainColumn = new wxBoxSizer(wxVERTICAL);
    auto* portRow = new wxBoxSizer(wxHORIZONTAL);

    auto* portLabel = new wxStaticText(this, wxID_ANY, _("Programmer COMM Port"), wxDefaultPosition,
                                       wxDefaultSize, 0);
    portRow->Add(portLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    // Read-only, so the user can pick an item but not type a port: whatever is selected has an
    // entry in m_portNames.
    m_portCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 nullptr, wxCB_READONLY);
    // Appends to m_portCombo, so the control has to exist first; LoadSettings later looks for the
    // stored port among these entries.
    FillPortSelector();
    // An adapter plugged in after start shows up the next time the user turns to the list.
    m_portCombo->Bind(wxEVT_COMBOBOX_DROPDOWN, &MainFrame::OnPortDropdown, this);
    // Bound on the control itself: a focus event, unlike a command event, does not travel up to
    // the parent, so the frame's event table would not see it.
    m_portCombo->Bind(wxEVT_SET_FOCUS, &MainFrame::OnPortFocus, this);
    m_portCombo->Bind(wxEVT_COMBOBOX, &MainFrame::OnPortChosen, this);
    portRow->Add(m_portCombo, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    mainColumn->Add(portRow, 0, wxALIGN_CENTER, 5);

    m_zeroButton = new wxButton(this, ID_ZERO, _("Send Zero Command"), wxDefaultPosition,
                                wxDefaultSize, 0);
    mainColumn->Add(m_zeroButton, 0, wxEXPAND | wxALL, 10);

    auto* sensitivityBox = new wxStaticBox(this, wxID_ANY, _("Sensitivity"), wxDefaultPosition,
                                           wxDefaultSize, 0);
    auto* sensitivitySizer = new wxStaticBoxSizer(sensitivityBox, wxHORIZONTAL);
    // Both radio buttons have the same parent and follow each other, which makes them one group:
    // choosing one clears the other.
    m_sens4g = new wxRadioButton(sensitivityBox, wxID_ANY, "4g", wxDefaultPosition, wxDefaultSize,
                                 0);
    sensitivitySizer->Add(m_sens4g, 0, wxALL, 5);
    m_sens12g = new wxRadioButton(sensitivityBox, wxID_ANY, "12g", wxDefaultPosition, wxDefaultSize,
                                  0);
    sensitivitySizer->Add(m_sens12g, 0, wxALL, 5);
    mainColumn->Add(sensitivitySizer, 0, wxEXPAND | wxALL, 10);

    // The grid fills row by row in the order of the Add calls. The two blank labels take the top
    // row, which puts the threshold label and its field side by side in the second.
    auto* thresholdGrid = new wxFlexGridSizer(2, 2, 0, 0);
    m_blankLabel1 = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, wxALIGN_RIGHT);
    thresholdGrid->Add(m_blankLabel1, 0, wxEXPAND | wxALL, 2);
    m_blankLabel2 = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0);
    thresholdGrid->Add(m_blankLabel2, 0, wxLEFT, 25);
    m_thresholdLabel = new wxStaticText(this, wxID_ANY, _("Threshold Value (0-500)"),
                                        wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    thresholdGrid->Add(m_thresholdLabel, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxALIGN_CENTER_VERTICAL,
                       10);
    m_thresholdCtrl = new wxTextCtrl(this, ID_THRESHOLD, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0);
    thresholdGrid->Add(m_thresholdCtrl, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    mainColumn->Add(thresholdGrid, 1, wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_programButton = new wxButton(this, ID_PROGRAM, _("Program"), wxDefaultPosition, wxDefaultSize,
                                   0);
    buttonRow->Add(m_programButton, 0, wxALL, 5);
    // An empty text with proportion 1 takes the row's spare width, keeping Program at the left
    // edge and Exit at the right.
    auto* filler = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    0);
    buttonRow->Add(filler, 1, wxEXPAND | wxALL, 0);
    m_exitButton = new wxButton(this, ID_EXIT, _("Exit"), wxDefaultPosition, wxDefaultSize, 0);
    buttonRow->Add(m_exitButton, 0, wxALL, 5);
    mainColumn->Add(buttonRow, 0, wxEXPAND | wxALL, 1);

#ifdef __WXMSW__
    // The controls sit on the frame itself, and a Windows frame, unlike a dialog, does no
    // keyboard navigation: without this, Tab stays put and Return does not press the focused
    // button. Both flags are needed; the toolkit never sets the second on a top-level window.
    SetWindowStyleFlag(GetWindowStyleFlag() | wxTAB_TRAVERSAL);
    const HWND frame = static_cast<HWND>(GetHWND());
    ::SetWindowLongPtr(frame, GWL_EXSTYLE,
                       ::GetWindowLongPtr(frame, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // Return presses the focused button and nothing else. Elsewhere the dialog manager would
    // take it for OK, whose identifier (1) is Program's, and program the device from the
    // threshold field; an open port list still closes with it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        const wxWindow* focus = FindFocus();
        const bool listOpen =
            focus == m_portCombo &&
            ::SendMessage(static_cast<HWND>(m_portCombo->GetHWND()), CB_GETDROPPEDSTATE, 0, 0);
        // Returning without Skip consumes the key. With no focused window the cast gives null, so
        // Return is consumed then too.
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !wxDynamicCast(focus, wxButton) &&
            !listOpen)
            return;
        // Other keys, and Return on a button or in an open list, go on to their normal handling.
        event.Skip();
    });
#endif
    m_programButton->SetFocus();

    auto* menuBar = new wxMenuBar(0);
    auto* fileMenu = new wxMenu(wxEmptyString, 0);
    // Shares its identifier with the Exit button; the event table has a menu entry and a button
    // entry for it, both leading to OnExit.
    fileMenu->Append(ID_EXIT, _("E&xit"), wxEmptyString, wxITEM_NORMAL);
    menuBar->Append(fileMenu, _("&File"));
    auto* helpMenu = new wxMenu(wxEmptyString, 0);
    helpMenu->Append(ID_ABOUT, _("About"), wxEmptyString, wxITEM_NORMAL);
    menuBar->Append(helpMenu, _("&Help"));
    SetMenuBar(menuBar);

    SetSizer(mainColumn);

    m_statusBar = CreateStatusBar(1, wxST_SIZEGRIP, wxID_ANY);
    m_statusBar->SetStatusText(wxGetTranslation(kReadyText), 0);

    // Shrinks or grows the frame to the layout, in place of the size given to the constructor, and
    // makes that the minimum. It follows the menu bar and the status bar because both take room
    // from the frame outside the client area that the sizer measures.
    mainColumn->SetSizeHints(this);

    // Has to come last: it sets controls created above, needs the listed ports, and raises a
    // stored size to the minimum just set. It also notes the resulting window size, from which
    // SaveSettings may work out a resize.
    LoadSettings();
}

void MainFrame::OnExit(wxCommandEvent&)
{
    // A second Exit queued before the window went: it is closing already, with what the first
    // one stored.
    if (wxTheApp->IsScheduledForDestruction(this))
        return;
    // Reads the controls and the window's geometry, so it runs before the close begins.
    SaveSettings();
    // The default close handling only queues the frame for deletion, so the object outlives this
    // handler and a second queued Exit can still reach it.
    Close(true);
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    const wxString title = wxGetTranslation(kAboutTitle);
    const wxString text = wxGetTranslation(kAboutText);
    // Ending the modal loop only hides a dialog, so Destroy is what frees it, after ShowModal has
    // returned.
    auto* dialog = new AboutDlg(this, wxID_ANY, title, text);
    dialog->ShowModal();
    dialog->Destroy();
}
