#include "ui/LinkMessageBox.h"

#include <wx/msgdlg.h>

#include "serial/LinkReporter.h"

void ShowLinkReportsInBoxes()
{
    SetLinkReporter([](const std::string& message, const std::string& caption) {
        wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxCENTRE);
    });
}
