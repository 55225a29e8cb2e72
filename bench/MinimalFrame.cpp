// The floor for the start-up benchmark: the least a wxWidgets program with a window like ours
// has to do. The same kinds of controls, sizers, menus and status bar as the main window, and
// nothing else: no icon, no port discovery, no settings.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Builds its whole window in the constructor, as nested sizers under one vertical column, and
// binds no event handlers of its own. MinimalApp creates and shows it once the toolkit is up, then
// hands control to the event loop.
class MinimalFrame : public wxFrame
{
public:
    MinimalFrame()
        : wxFrame(nullptr, wxID_ANY, "Minimal Frame", wxDefaultPosition, wxSize(300, 300))
    {
        auto* column = new wxBoxSizer(wxVERTICAL);

        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "Port"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        row->Add(new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                nullptr, wxCB_READONLY),
                 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        column->Add(row, 0, wxALIGN_CENTER, 5);

        column->Add(new wxButton(this, wxID_ANY, "Button"), 0, wxEXPAND | wxALL, 10);

        // This sizer creates its own static box, which must be the parent of the controls laid out
        // inside it, hence GetStaticBox() below instead of this.
        auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Box");
        box->Add(new wxRadioButton(box->GetStaticBox(), wxID_ANY, "One"), 0, wxALL, 5);
        box->Add(new wxRadioButton(box->GetStaticBox(), wxID_ANY, "Two"), 0, wxALL, 5);
        column->Add(box, 0, wxEXPAND | wxALL, 10);

        auto* grid = new wxFlexGridSizer(2, 2, 0, 0);
        grid->Add(new wxStaticText(this, wxID_ANY, wxEmptyString), 0, wxEXPAND | wxALL, 2);
        grid->Add(new wxStaticText(this, wxID_ANY, wxEmptyString), 0, wxLEFT, 25);
        grid->Add(new wxStaticText(this, wxID_ANY, "Value"), 0, wxALL | wxALIGN_CENTER_VERTICAL,
                  10);
        grid->Add(new wxTextCtrl(this, wxID_ANY), 0, wxALL, 10);
        // Proportion 1, against 0 for the other rows, gives the grid all spare height when the
        // window grows.
        column->Add(grid, 1, wxALL, 5);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(this, wxID_ANY, "One"), 0, wxALL, 5);
        // Takes the spare width, which pushes the two buttons to opposite edges.
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_ANY, "Two"), 0, wxALL, 5);
        column->Add(buttons, 0, wxEXPAND | wxALL, 1);

        auto* menuBar = new wxMenuBar;
        auto* fileMenu = new wxMenu;
        fileMenu->Append(wxID_EXIT, "E&xit");
        menuBar->Append(fileMenu, "&File");
        auto* helpMenu = new wxMenu;
        helpMenu->Append(wxID_ABOUT, "About");
        menuBar->Append(helpMenu, "&Help");
        SetMenuBar(menuBar);

        // The frame owns the column from here on, and the column owns its nested sizers, so none
        // is deleted by hand.
        SetSizer(column);
        CreateStatusBar();
        SetStatusText("Ready");
        // Fits the frame to its contents and makes that its minimum size, replacing the 300 by 300
        // passed above; it has to follow the adding of the controls it measures.
        column->SetSizeHints(this);
    }
};

class MinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        // Allocated with new because wxWidgets destroys a top-level window itself after it is
        // closed.
        auto* frame = new MinimalFrame;
        frame->Show(true);
        SetTopWindow(frame);
        // True lets the event loop start; false would end the program here.
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
