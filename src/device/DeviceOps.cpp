// The two operations that talk to the device: "Program" and "Send Zero Command". Each runs to
// completion inside its click handler and blocks the user-interface thread while it does.

#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "device/Commands.h"
#include "device/DeviceLink.h"
#include "serial/PortFailure.h"
#include "ui/MainFrame.h"
// After the toolkit's headers: on Windows it brings the system's, whose macros they must not see.
#include "serial/SerialPlatform.h"

namespace
{
const char* const kErrorCaption = "Tarvex - 5871 Error";
const char* const kNoPortMessage = "Please select a comport before programming.";
const char* const kInvalidThresholdMessage = "Invalid Trigger Value.";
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
        ShowError(kInvalidThresholdMessage);
        return;
    }

    ShowStatus(kOpeningStatus);
    const ProgramCommand command = BuildProgramCommand(*threshold, m_sens12g->GetValue());
    SendCommand(command.data(), static_cast<std::uint32_t>(command.size()));
}

void MainFrame::OnZero(wxCommandEvent&)
{
    const ZeroCommand command = BuildZeroCommand();
    SendCommand(command.data(), static_cast<std::uint32_t>(command.size()));
}

void MainFrame::SendCommand(const unsigned char* bytes, std::uint32_t count)
{
    const int index = m_portCombo->GetSelection();
    if (index == wxNOT_FOUND)
    {
        ShowError(kNoPortMessage);
        ShowStatus(kOpenFailedStatus);
        return;
    }

    const std::string path = kPortPathPrefix + m_portNames[static_cast<std::size_t>(index)].first;
    if (!OpenDeviceLink(m_serial, path))
    {
        // Asked now, while whoever holds the port still holds it.
        ShowError(kConnectFailedMessage, ExplainFailure(DiagnoseOpenFailure(m_serial)));
        ShowStatus(kOpenFailedStatus);
        m_serial.Close();
        return;
    }

    ShowStatus(kSendingStatus);
    // To its end, whatever signals arrive meanwhile.
    serial_platform::SleepMilliseconds(static_cast<std::int32_t>(kDeviceSettleMs));
    if (m_serial.Write(bytes, &count))
    {
        ShowStatus(kCompleteStatus);
    }
    else
    {
        ShowError(kTransmitFailedMessage, ExplainFailure(DiagnoseWriteFailure(m_serial, count)));
        ShowStatus(kTransmitFailedStatus);
    }
    m_serial.Close();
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
