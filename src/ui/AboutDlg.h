#pragma once

#include <wx/dialog.h>

// The product box: one centred block of text above an "OK" button.
class AboutDlg : public wxDialog
{
public:
    AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& text);
    ~AboutDlg() override = default;
};
