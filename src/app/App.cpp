#include <cstdio>
#include <cstring>

#include <wx/app.h>
#include <wx/translation.h>

#include "common/Version.h"
#include "languages/Languages.h"
#include "settings/SettingsStore.h"
#include "signals/EndOnSignal.h"
#include "ui/MainFrame.h"

namespace
{
// --help and --version are answered on standard output before any window or display is
// needed; every other argument is ignored, as it always was. -1 when the window is to open.
int AnswerArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::puts(
                "Usage: tarvex-programmer [--help | --version]: opens the window that "
                "programs a Tarvex 5871 accelerometer; tarvex-cli does it from a command line.");
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::puts("tarvex-programmer " TARVEX_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return -1;
}
} // namespace

class App : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(App);
#ifdef _WIN32
wxIMPLEMENT_APP(App);
#else
wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv)
{
    const int answered = AnswerArguments(argc, argv);
    if (answered >= 0)
        return answered;
    return wxEntry(argc, argv);
}
#endif

bool App::OnInit()
{
#ifdef _WIN32
    // The toolkit's own entry runs first there; the answer still comes before any window.
    if (AnswerArguments(argc, argv) >= 0)
        return false;
#endif
    SetUpLanguages("tarvex-programmer");
    // Must precede the first use of the store.
    SetUpSettingsStore();
    EndOnSignals();

    auto* frame = new MainFrame(_("Tarvex - Accelerometer"), wxDefaultPosition, wxSize(300, 300));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}
