#include <wx/app.h>

#include "app/EndOnSignal.h"
#include "settings/SettingsStore.h"
#include "ui/LinkMessageBox.h"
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
    // Must precede the first use of the store.
    SetUpSettingsStore();
    ShowLinkReportsInBoxes();
    EndOnSignals();

    auto* frame = new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
