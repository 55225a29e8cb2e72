// The port selector follows the system while the program runs: the ports are listed again
// whenever the user opens the selector's list or moves to it.

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/combobox.h>

#include "ui/MainFrame.h"

namespace
{
bool SameNames(const PortList& a, const PortList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PortEntry& x, const PortEntry& y) { return x.first == y.first; });
}
} // namespace

void MainFrame::OnPortDropdown(wxCommandEvent&)
{
    if (!RefreshPortSelector())
        return;
#ifdef __WXGTK__
    // GTK announces the list once it is already open and laid out for the old items; a list
    // that opened with one item and then grows is drawn with invalid rectangles. Opened again,
    // it is laid out for the new items.
    m_portCombo->Dismiss();
    m_portCombo->Popup();
#endif
}

void MainFrame::OnPortFocus(wxFocusEvent& event)
{
    RefreshPortSelector();
    event.Skip(); // the selector still has to take the focus
}

bool MainFrame::RefreshPortSelector()
{
    PortList ports;
    ListSerialPorts(ports, m_portTable);
    if (ports == m_portNames)
        return false;

    // Only a device name changed: the items are the same, and rebuilding them would only
    // make the list flicker and lose the user's place in it.
    if (SameNames(ports, m_portNames))
    {
        m_portNames = std::move(ports);
        return false;
    }

    // The selection follows the port's name, byte for byte: that name is what Program opens,
    // names that differ in case are different devices, and names that are not UTF-8 all show
    // as empty items.
    const int selected = m_portCombo->GetSelection();
    const bool hadSelection = selected != wxNOT_FOUND;
    const std::string selectedName = hadSelection
                                         ? m_portNames[static_cast<std::size_t>(selected)].first
                                         : std::string();

    m_portNames = std::move(ports);
    wxArrayString items;
    items.reserve(m_portNames.size());
    for (const PortEntry& entry : m_portNames)
        items.push_back(wxString::FromUTF8(entry.first));
    m_portCombo->Set(items);

    if (hadSelection)
    {
        const auto kept = std::find_if(m_portNames.begin(), m_portNames.end(),
                                       [&](const PortEntry& entry)
                                       { return entry.first == selectedName; });
        if (kept != m_portNames.end())
            m_portCombo->SetSelection(static_cast<int>(kept - m_portNames.begin()));
    }
    return true;
}
