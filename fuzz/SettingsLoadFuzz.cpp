// The settings load over random settings files: no crash, no box, no toolkit assert, and
// afterwards nothing in the window but what it had or what the file stores.
// Needs a display: run under tests/support/with-xvfb.sh.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/stdpaths.h>

#include "settings/SettingsStore.h"
#include "support/MainFrameAccess.h"

namespace
{
[[noreturn]] void Fail(const wxString& what)
{
    std::fprintf(stderr, "settings load: %s\n", what.utf8_string().c_str());
    std::abort();
}

void AbortOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg)
{
    Fail(wxString::Format("toolkit assert at %s:%d in %s: %s %s", file, line, func, cond, msg));
}

class AbortOnModal : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override { Fail("modal box \"" + dialog->GetTitle() + "\""); }
    void Exit(wxDialog*) override {}
};

MainFrame* g_frame = nullptr;
std::string g_settingsPath;

// The selector item LoadSettings must pick for a stored port name, or wxNOT_FOUND.
int ExpectedPortIndex(const wxComboBox& combo, const wxString& stored)
{
    if (stored.empty())
        return wxNOT_FOUND;
    for (unsigned i = 0; i < combo.GetCount(); ++i)
    {
        if (combo.GetString(i).IsSameAs(stored, false))
            return static_cast<int>(i);
    }
    return wxNOT_FOUND;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv)
{
    static char home[] = "/tmp/tarvex-settings-fuzz-XXXXXX";
    if (mkdtemp(home) == nullptr)
        Fail("cannot make a settings home");
    setenv("XDG_CONFIG_HOME", home, 1);
    // libFuzzer ends its timed run with exit(): the home goes then.
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        });

    // The fuzzer's own options are not the toolkit's.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {(*argv)[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(toolkitArgc, toolkitArgv))
        Fail("cannot start the toolkit (is DISPLAY set?)");
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxSetAssertHandler(AbortOnAssert);
    static AbortOnModal modalHook;
    modalHook.Register();

    g_frame = new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300));
    MainFrameAccess(*g_frame).SetPorts({{"/dev/ttyS0", "serial8250"},
                                        {"/dev/ttyUSB0", "ftdi_sio"},
                                        {"", "empty"},
                                        {"/dev/TTYUSB0", "cdc_acm"}});
    g_frame->Show(true);
    wxTheApp->SetTopWindow(g_frame);
    g_settingsPath = SettingsFilePath().utf8_string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream(g_settingsPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // The state the constructor leaves when nothing is stored.
    const MainFrameAccess frame(*g_frame);
    frame.ThresholdCtrl()->ChangeValue(wxEmptyString);
    frame.PortCombo()->SetSelection(wxNOT_FOUND);
    frame.Sens4g()->SetValue(true);

    frame.LoadSettings();
    wxLog::FlushActive();
    wxYield();

    // What the file stores, read by the toolkit's own store; its parser may assert on a damaged
    // file, which is the toolkit's business here, not the load's.
    const wxLogNull quiet;
    const wxAssertHandler_t handler = wxSetAssertHandler(nullptr);
    wxFileConfig stored("Tarvex Controls", wxEmptyString, wxEmptyString, wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    wxSetAssertHandler(handler);
    stored.SetPath("/5871");

    const wxString threshold = stored.Read("Threshold", wxString());
    if (frame.ThresholdCtrl()->GetValue() != threshold)
        Fail("threshold field holds \"" + frame.ThresholdCtrl()->GetValue() +
             "\", the file stores \"" + threshold + "\"");

    long sensitivity = 0;
    const bool want12g = stored.Read("Sensitivity", &sensitivity) && sensitivity == 1;
    if (frame.Sens4g()->GetValue() == frame.Sens12g()->GetValue() ||
        frame.Sens12g()->GetValue() != want12g)
        Fail("sensitivity buttons in the wrong state");

    const wxString port = stored.Read("Comport", wxString());
    if (frame.PortCombo()->GetSelection() != ExpectedPortIndex(*frame.PortCombo(), port))
        Fail("port selection differs from the stored port \"" + port + "\"");
    return 0;
}
