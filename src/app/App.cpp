#include <wx/app.h>
#include <wx/stdpaths.h>

#include "ui/MainFrame.h"

class App : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(App);
wxIMPLEMENT_APP(App);

bool App::OnInit()
{
    // The settings file follows the XDG layout; this must precede the first use of the store.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);

    auto* frame = new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
