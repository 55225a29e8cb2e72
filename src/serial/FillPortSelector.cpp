#include <wx/combobox.h>

#include "ui/MainFrame.h"

void MainFrame::FillPortSelector()
{
    ListSerialPorts(m_portNames, m_portTable);
    // A name that is not valid UTF-8 decodes to an empty item, which keeps item i at entry i.
    for (const PortEntry& entry : m_portNames)
        m_portCombo->Append(wxString::FromUTF8(entry.first));
}
