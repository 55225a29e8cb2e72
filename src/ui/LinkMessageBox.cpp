/*
 * Hands out a callback that shows UTF-8 messages in a modal box.
 */
#include "ui/LinkMessageBox.h"

#include <wx/msgdlg.h>

LinkReporter LinkReportBoxes()
{
    return [](const std::string& message, const std::string& caption)
    {
        wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), wxOK | wxCENTRE);
    };
}
