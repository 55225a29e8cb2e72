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

#include "device/Commands.h"
#include "common/Diagnostic.h"
#include "device/DeviceOperation.h"
#include "device/OperationRecord.h"
#include "ports/PortFailure.h"
#include "records/RecordFile.h"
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

#ifndef TARVEX_VERSION
#define TARVEX_VERSION "unknown"
#endif

RecordedRequest WindowRequest(RecordOperation operation)
{
    RecordedRequest request;
    request.program = "tarvex-programmer";
    request.version = TARVEX_VERSION;
    request.operation = operation;
    return request;
}

// The remedy after a failure names the button that was pressed.
FailureContext WindowFailureContext(const RecordedRequest& request)
{
    return request.operation == RecordOperation::Zero ? FailureContext::WindowZero
                                                      : FailureContext::WindowProgram;
}
} // namespace

void MainFrame::OnProgram(wxCommandEvent&)
{
    const std::optional<std::uint16_t> threshold = ParseThreshold(
        m_thresholdCtrl->GetValue().utf8_string());
    if (!threshold)
    {
        ShowError(Tr(kInvalidThresholdText));
        return;
    }

    ShowStatus(Tr(kOpeningStatus));
    const bool range12g = m_sens12g->GetValue();
    const ProgramCommand command = BuildProgramCommand(*threshold, range12g);
    RecordedRequest request = WindowRequest(RecordOperation::Program);
    request.range = range12g ? "12g" : "4g";
    request.threshold = *threshold;
    SendCommand({command.begin(), command.end()}, request);
}

void MainFrame::OnZero(wxCommandEvent&)
{
    const ZeroCommand command = BuildZeroCommand();
    SendCommand({command.begin(), command.end()}, WindowRequest(RecordOperation::Zero));
}

void MainFrame::SendCommand(const std::vector<unsigned char>& command,
                            const RecordedRequest& request)
{
    const int index = m_portCombo->GetSelection();
    if (index == wxNOT_FOUND)
    {
        ShowError(Tr(kNoPortMessage));
        ShowStatus(Tr(kOpenFailedStatus));
        return;
    }

    const std::size_t entry = static_cast<std::size_t>(index);
    const std::string& portName = m_portNames[entry].first;
    const DeviceOperationResult result = RunDeviceOperation(
        m_serial, portName, command,
        [this](unsigned long ms) {
            ShowStatus(Tr(kSendingStatus));
            // To its end, whatever signals arrive meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return 0;
        });
    // On disk before the outcome is shown, and whatever becomes of it.
    const std::string recordFailure = KeepRecord(request, entry, command, result);

    // The port is closed by now: a box waiting for OK holds nothing.
    switch (result.outcome)
    {
    case DeviceOutcome::Done:
        ShowStatus(Tr(kCompleteStatus));
        break;
    case DeviceOutcome::OpenFailed:
        ShowError(Tr(kConnectFailedMessage),
                  ExplainFailure(result.failure, WindowFailureContext(request)));
        ShowStatus(Tr(kOpenFailedStatus));
        break;
    case DeviceOutcome::WriteFailed:
        ShowError(Tr(kTransmitFailedMessage),
                  ExplainFailure(result.failure, WindowFailureContext(request)));
        ShowStatus(Tr(kTransmitFailedStatus));
        break;
    case DeviceOutcome::Interrupted: // the window's wait is never cut short
        break;
    }
    if (!recordFailure.empty() && !m_recordFailureShown)
    {
        m_recordFailureShown = true;
        wxMessageDialog box(this, Tr(kRecordFailedMessage), Tr(kErrorCaption), wxOK | wxICON_WARNING);
        box.SetExtendedMessage(wxString::FromUTF8(recordFailure) + "\n\n" + Tr(kRecordFailedRemedy));
        box.ShowModal();
    }
}

std::string MainFrame::KeepRecord(const RecordedRequest& request, std::size_t entry,
                                  const std::vector<unsigned char>& command,
                                  const DeviceOperationResult& result)
{
    // The listing read only what the items show; the record wants the adapter's ids too.
    PortDetails details = entry < m_portDetails.size() ? m_portDetails[entry] : PortDetails{};
    CompletePortDetails(m_portNames[entry], details, m_portTable, m_portByIdDir);
    const Record record = RecordOfOperation(request, m_portNames[entry].first, details, command,
                                            result, {}, WindowFailureContext(request));
    const RecordWriteResult written = AppendRecord(DefaultRecordPath(), record);
    if (written.ok)
        return {};
    WriteDiagnostic("the operation was not recorded", written.reason);
    return written.reason;
}

void MainFrame::ShowStatus(const wxString& text)
{
    m_statusBar->SetStatusText(text, 0);
    m_statusBar->Update();
}

void MainFrame::ShowError(const wxString& message, const std::string& reason)
{
    wxMessageDialog box(this, message, Tr(kErrorCaption), wxOK | wxICON_ERROR);
    if (!reason.empty())
        box.SetExtendedMessage(wxString::FromUTF8(reason));
    box.ShowModal();
}
