#include <wx/combobox.h>

#include "ui/MainFrame.h"

void MainFrame::FillPortSelector()
{
    ListSerialPorts(m_portNames, m_portTable);
    m_portDetails = DescribePortItems(m_portNames, m_portTable);
    // A name that is not valid UTF-8 decodes to an empty item, which keeps item i at entry i.
    for (std::size_t i = 0; i < m_portNames.size(); ++i)
        m_portCombo->Append(wxString::FromUTF8(PortItemText(m_portNames[i], m_portDetails[i])));
    UpdatePortTooltip(wxNOT_FOUND);
}

void MainFrame::UpdatePortTooltip(int selected)
{
    const std::size_t index = static_cast<std::size_t>(selected);
    if (selected < 0 || index >= m_portNames.size() || index >= m_portDetails.size())
    {
        m_portCombo->SetToolTip(
            wxString::FromUTF8(PortTooltipText(m_portNames, m_portDetails, selected)));
        return;
    }
    // The listing read only what the items show; the rest is read for the selected port alone.
    PortDetails details = m_portDetails[index];
    CompletePortDetails(m_portNames[index], details, m_portTable, m_portByIdDir);
    m_portCombo->SetToolTip(wxString::FromUTF8(PortTooltipText(m_portNames[index], details)));
}

void MainFrame::OnPortChosen(wxCommandEvent& event)
{
    UpdatePortTooltip(m_portCombo->GetSelection());
    event.Skip();
}
