// The two operations that talk to the device: "Program" and "Send Zero Command". Each runs to
// completion inside its click handler and blocks the user-interface thread while it does.

#include <chrono>
#include <thread>

#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "common/Diagnostic.h"
#include "common/Version.h"
#include "device/Commands.h"
#include "device/UnitRun.h"
#include "ports/PortFailure.h"
#include "records/RecordFile.h"
#include "ui/LinkMessageBox.h"
#include "ui/MainFrame.h"

namespace
{
const char* const kErrorCaption = wxTRANSLATE("Tarvex - 5871 Error");
const char* const kNoPortMessage = wxTRANSLATE("Please select a comport before programming.");
const char* const kConnectFailedMessage = wxTRANSLATE("Unable to connect to port!");
const char* const kTransmitFailedMessage = wxTRANSLATE("Unable to transmit data!");
const char* const kOpeningStatus = wxTRANSLATE("Opening port...");
const char* const kOpenFailedStatus = wxTRANSLATE("Opening port...Failed!");
const char* const kSendingStatus = wxTRANSLATE("Opening port...Sending...");
const char* const kCompleteStatus = wxTRANSLATE("Program Complete. Ready.");
const char* const kTransmitFailedStatus = wxTRANSLATE("Transmission Failed!");
const char* const kRecordFailedMessage = wxTRANSLATE("The operation could not be recorded.");
const char* const kRecordFailedRemedy =
    wxTRANSLATE("Programming goes on without records until this is mended: make the folder "
                "writable or free some space on its disk. This box is shown once; each operation "
                "that is not recorded is also reported on standard error.");

// The window's words in its language; the constants above stay English for xgettext.
wxString Tr(const char* english)
{
    return wxGetTranslation(english);
}

} // namespace

// Passes the threshold on as typed, without parsing it here; RunOperation shows the message if the
// result refuses it as invalid.
void MainFrame::OnProgram(wxCommandEvent&)
{
    UnitRequest request;
    request.operation = RecordOperation::Program;
    // Anything but a selected 12g counts as 4g, even if neither button is selected; SaveSettings
    // chooses the same way.
    request.range = m_sens12g->GetValue() ? "12g" : "4g";
    request.threshold = m_thresholdCtrl->GetValue().utf8_string();
    RunOperation(request);
}

void MainFrame::OnZero(wxCommandEvent&)
{
    UnitRequest request;
    request.operation = RecordOperation::Zero;
    RunOperation(request);
}

// The common path of both operations. It completes the caller's request, hands it to RunUnit with
// two callbacks, one that supplies the port and one that waits, and then turns the result into
// boxes and status text. The callbacks use this window's controls, so they have to run on the
// user-interface thread.
void MainFrame::RunOperation(UnitRequest& request)
{
    const bool program = request.operation == RecordOperation::Program;
    request.program = "tarvex-programmer";
    request.failureContext = program ? FailureContext::WindowProgram : FailureContext::WindowZero;
    request.version = kTarvexVersion;
    request.recordPath = DefaultRecordPath();
    request.reporter = LinkReportBoxes();
    request.port = [this, program](UnitResult& result) -> std::optional<UnitPort> {
        if (result.tried)
            return std::nullopt; // the window tries once
        // Only Program announces the opening; Zero leaves the status text alone until the wait
        // below shows that it is sending.
        if (program)
            ShowStatus(Tr(kOpeningStatus));
        // Read when a port is asked for. Item i of the selector is entry i of m_portNames, so the
        // index needs no lookup by name.
        const int index = m_portCombo->GetSelection();
        if (index == wxNOT_FOUND)
            return std::nullopt;
        const std::size_t entry = static_cast<std::size_t>(index);
        // The listing read only what the items show; the record wants the adapter's ids too.
        PortEntry chosen = m_portNames[entry];
        // Completes a copy, so the entry in m_portNames stays as the listing left it.
        CompletePortDetails(chosen, m_portTable, m_portByIdDir);
        return UnitPort{chosen.name, chosen.details};
    };
    request.settle = [this](unsigned long ms) {
        // Shown before the sleep, because the thread handles no events until the sleep ends.
        ShowStatus(Tr(kSendingStatus));
        // To its end, whatever signals arrive meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return Interruption{};
    };
    const UnitResult result = RunUnit(m_serial, request);
    // A result that carries no record is not a failure to record; the first test also guards the
    // access to ok.
    const bool recordFailed = result.record && !result.record->ok;
    // Reported before the refusals below return early, so standard error hears of an unrecorded
    // operation even if it was refused. Those returns skip the box at the end and leave its flag
    // unset, so the box can still come with a later operation.
    if (recordFailed)
        WriteDiagnostic("the operation was not recorded", result.record->reason);

    // The port is closed by now: a box waiting for OK holds nothing.
    if (result.refusal == Refusal::InvalidThreshold)
    {
        // The status bar is left as it is here, unlike in the other failures.
        ShowError(Tr(kInvalidThresholdText));
        return;
    }
    if (result.refusal == Refusal::NoPort)
    {
        // The box is modal: the status text changes only once the user has closed it. The failures
        // below keep the same order.
        ShowError(Tr(kNoPortMessage));
        ShowStatus(Tr(kOpenFailedStatus));
        return;
    }
    switch (result.outcome)
    {
    case Outcome::Done:
        ShowStatus(Tr(kCompleteStatus));
        break;
    case Outcome::Failed:
    case Outcome::Partial:
        // A failed write has its own message and status; every other kind of failure is shown as
        // one of connecting. Failed and Partial are told apart no further, and the reason from
        // ExplainFailure goes under the main message.
        if (result.failure.kind == PortFailureKind::WriteFailed)
        {
            ShowError(Tr(kTransmitFailedMessage),
                      ExplainFailure(result.failure, request.failureContext));
            ShowStatus(Tr(kTransmitFailedStatus));
        }
        else
        {
            ShowError(Tr(kConnectFailedMessage),
                      ExplainFailure(result.failure, request.failureContext));
            ShowStatus(Tr(kOpenFailedStatus));
        }
        break;
    case Outcome::Interrupted: // the window's wait is never cut short
        break;
    }
    // Comes after the operation's own result, so a completed Program shows its status first and
    // then the warning that it was not recorded.
    if (recordFailed && !m_recordFailureShown)
    {
        m_recordFailureShown = true;
        wxMessageDialog box(this, Tr(kRecordFailedMessage), Tr(kErrorCaption),
                            wxOK | wxICON_WARNING);
        // The reason from the record comes first, then a blank line and the advice.
        box.SetExtendedMessage(wxString::FromUTF8(result.record->reason) + "\n\n" +
                               Tr(kRecordFailedRemedy));
        box.ShowModal();
    }
}

void MainFrame::ShowStatus(const wxString& text)
{
    m_statusBar->SetStatusText(text, 0);
    m_statusBar->Update();
}

// Returns only when the user has closed the box. The message is already translated by the caller,
// while the reason is UTF-8 text and is converted here.
void MainFrame::ShowError(const wxString& message, const std::string& reason)
{
    wxMessageDialog box(this, message, Tr(kErrorCaption), wxOK | wxICON_ERROR);
    if (!reason.empty())
        box.SetExtendedMessage(wxString::FromUTF8(reason));
    box.ShowModal();
}
