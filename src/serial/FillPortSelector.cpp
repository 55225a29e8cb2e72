#include <wx/combobox.h>

#include "ui/MainFrame.h"

void MainFrame::FillPortSelector()
{
    ListSerialPorts(m_portNames, m_portTable);
    m_portDetails = DescribePorts(m_portNames, m_portTable, m_portByIdDir);
    // A name that is not valid UTF-8 decodes to an empty item, which keeps item i at entry i.
    for (std::size_t i = 0; i < m_portNames.size(); ++i)
        m_portCombo->Append(wxString::FromUTF8(PortItemText(m_portNames[i], m_portDetails[i])));
    UpdatePortTooltip(wxNOT_FOUND);
}

void MainFrame::UpdatePortTooltip(int selected)
{
    m_portCombo->SetToolTip(
        wxString::FromUTF8(PortTooltipText(m_portNames, m_portDetails, selected)));
}

void MainFrame::OnPortChosen(wxCommandEvent& event)
{
    UpdatePortTooltip(m_portCombo->GetSelection());
    event.Skip();
}
