/*
 * Lays out the caller's text above a button and sizes the dialog to fit both.
 */
#include "ui/AboutDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& text)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "AboutDlg")
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE);
    column->Add(body, 1, wxALL | wxALIGN_CENTRE, 15);
    // The stock identifier lets wxDialog end its modal loop by itself, with no handler here.
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    column->Add(ok, 0, wxBOTTOM | wxALIGN_CENTRE, 10);
    SetSizer(column);
    // Needs the finished column: it also fixes the minimum size.
    column->SetSizeHints(this);
}
