// tarvex-station: the operator's station window. Its job comes from the command line, as
// tarvex-cli station takes it, or, without one, from the job dialog; a wrong job is told in a
// box before any port is opened.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "common/Diagnostic.h"
#include "common/Version.h"
#include "languages/Languages.h"
#include "settings/SettingsStore.h"
#include "signals/EndOnSignal.h"
#include "stationui/JobDialog.h"
#include "stationui/StationFrame.h"
#include "stationui/StationJob.h"
#include "stationui/StationSettings.h"

namespace
{
// A wrong job on the command line: the status of a usage error, as tarvex-cli's.
const int kExitWrongJob = 2;

// --help and --version are answered on standard output before any window or display is
// needed. -1 when the window is to open.
int AnswerArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::puts("Usage: tarvex-station [--fixture FILE | --port PORT...] --range 4g|12g\n"
                      "         --threshold N [--station NAME] [--lot N] [--retry N] [--repeat]\n"
                      "         [--operator NAME] [--record FILE | --no-record]\n"
                      "Opens the operator's station window, which programs the units of a fixture\n"
                      "as they are scanned. Without a job it asks for one.");
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::puts("tarvex-station " TARVEX_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return -1;
}

void TellWrongJob(const BothTexts& reason)
{
    wxMessageDialog box(nullptr, _("The station cannot start this job."), _("Tarvex Station"),
                        wxOK | wxICON_ERROR);
    box.SetExtendedMessage(wxString::FromUTF8(reason.told));
    box.ShowModal();
}
} // namespace

class StationApp : public wxApp
{
public:
    bool OnInit() override;
    int OnRun() override;

private:
    // The job to run, from the command line or the dialog; none: the program ends with m_status.
    std::optional<StationJob> TakeJob(std::vector<JobSocket>& sockets);

    StationFrame* m_frame = nullptr;
    std::optional<int> m_status;
};

wxDECLARE_APP(StationApp);
#ifdef _WIN32
wxIMPLEMENT_APP(StationApp);
#else
wxIMPLEMENT_APP_NO_MAIN(StationApp);

int main(int argc, char** argv)
{
    const int answered = AnswerArguments(argc, argv);
    if (answered >= 0)
        return answered;
    return wxEntry(argc, argv);
}
#endif

std::optional<StationJob> StationApp::TakeJob(std::vector<JobSocket>& sockets)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i].utf8_string());
    const JobArguments read = ReadJobArguments(args);
    if (read.given)
    {
        BothTexts wrong = read.error;
        if (wrong.Empty())
            wrong = CheckJob(read.job, sockets, kSystemPortTable);
        if (wrong.Empty())
            return read.job;
        TellWrongJob(wrong);
        m_status = kExitWrongJob;
        return std::nullopt;
    }
    StationJob shown = LoadStoredJob();
    for (;;)
    {
        JobDialog dialog(nullptr, shown, kSystemPortTable);
        if (dialog.ShowModal() != wxID_OK || m_status)
        {
            m_status = m_status.value_or(0);
            return std::nullopt;
        }
        std::string lot;
        shown = dialog.Job(lot);
        BothTexts wrong = SetLot(shown, lot);
        if (wrong.Empty())
            wrong = CheckJob(shown, sockets, kSystemPortTable);
        if (wrong.Empty())
        {
            StoreJob(shown);
            return shown;
        }
        TellWrongJob(wrong);
    }
}

bool StationApp::OnInit()
{
#ifdef _WIN32
    // The toolkit's own entry runs first there; the answer still comes before any window.
    if (AnswerArguments(argc, argv) >= 0)
        return false;
#endif
    DiagnosticProgramName() = "tarvex-station";
    SetUpLanguages("tarvex-programmer");
    // Must precede the first use of the store.
    SetUpSettingsStore();
    EndOnSignals(
        [this](int status)
        {
            if (m_frame != nullptr)
                m_frame->EndOnSignal(status);
            else
            {
                m_status = status;
                ExitMainLoop();
            }
        });

    std::vector<JobSocket> sockets;
    const std::optional<StationJob> job = TakeJob(sockets);
    if (!job)
        return true; // OnRun ends with the status at once
    m_frame = new StationFrame(*job, sockets,
                               [this](int status)
                               {
                                   m_status = status;
                                   m_frame = nullptr;
                               });
    m_frame->Show(true);
    SetTopWindow(m_frame);
    return true;
}

int StationApp::OnRun()
{
    if (m_frame == nullptr)
        return m_status.value_or(0);
    const int status = wxApp::OnRun();
    return m_status.value_or(status);
}
