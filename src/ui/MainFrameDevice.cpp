// The two operations that talk to the device: "Program" and "Send Zero Command". Each runs to
// completion inside its click handler and blocks the user-interface thread while it does.

#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "device/Commands.h"
#include "device/DeviceOperation.h"
#include "ports/PortFailure.h"
#include "ui/MainFrame.h"
// After the toolkit's headers: on Windows it brings the system's, whose macros they must not see.
#include "serial/SerialPlatform.h"

namespace
{
const char* const kErrorCaption = "Tarvex - 5871 Error";
const char* const kNoPortMessage = "Please select a comport before programming.";
const char* const kConnectFailedMessage = "Unable to connect to port!";
const char* const kTransmitFailedMessage = "Unable to transmit data!";
const char* const kOpeningStatus = "Opening port...";
const char* const kOpenFailedStatus = "Opening port...Failed!";
const char* const kSendingStatus = "Opening port...Sending...";
const char* const kCompleteStatus = "Program Complete. Ready.";
const char* const kTransmitFailedStatus = "Transmission Failed!";
} // namespace

void MainFrame::OnProgram(wxCommandEvent&)
{
    const std::optional<std::uint16_t> threshold = ParseThreshold(
        m_thresholdCtrl->GetValue().utf8_string());
    if (!threshold)
    {
        ShowError(kInvalidThresholdText);
        return;
    }

    ShowStatus(kOpeningStatus);
    const ProgramCommand command = BuildProgramCommand(*threshold, m_sens12g->GetValue());
    SendCommand({command.begin(), command.end()});
}

void MainFrame::OnZero(wxCommandEvent&)
{
    const ZeroCommand command = BuildZeroCommand();
    SendCommand({command.begin(), command.end()});
}

void MainFrame::SendCommand(const std::vector<unsigned char>& command)
{
    const int index = m_portCombo->GetSelection();
    if (index == wxNOT_FOUND)
    {
        ShowError(kNoPortMessage);
        ShowStatus(kOpenFailedStatus);
        return;
    }

    const DeviceOperationResult result = RunDeviceOperation(
        m_serial, m_portNames[static_cast<std::size_t>(index)].first, command,
        [this](unsigned long ms) {
            ShowStatus(kSendingStatus);
            // To its end, whatever signals arrive meanwhile.
            serial_platform::SleepMilliseconds(static_cast<std::int32_t>(ms));
            return 0;
        });
    // The port is closed by now: a box waiting for OK holds nothing.
    switch (result.outcome)
    {
    case DeviceOutcome::Done:
        ShowStatus(kCompleteStatus);
        break;
    case DeviceOutcome::OpenFailed:
        ShowError(kConnectFailedMessage, ExplainFailure(result.failure));
        ShowStatus(kOpenFailedStatus);
        break;
    case DeviceOutcome::WriteFailed:
        ShowError(kTransmitFailedMessage, ExplainFailure(result.failure));
        ShowStatus(kTransmitFailedStatus);
        break;
    case DeviceOutcome::Interrupted: // the window's wait is never cut short
        break;
    }
}

void MainFrame::ShowStatus(const wxString& text)
{
    m_statusBar->SetStatusText(text, 0);
    m_statusBar->Update();
}

void MainFrame::ShowError(const wxString& message, const std::string& reason)
{
    wxMessageDialog box(this, message, kErrorCaption, wxOK | wxICON_ERROR);
    if (!reason.empty())
        box.SetExtendedMessage(wxString::FromUTF8(reason));
    box.ShowModal();
}
