// The port selector follows the system while the program runs: the ports are listed again
// whenever the user opens the selector's list or moves to it.

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/combobox.h>

#include "ui/MainFrame.h"

namespace
{
bool SameName(const PortEntry& a, const PortEntry& b)
{
    return a.first == b.first;
}

// Replaces only the run of items between what the two lists share at their start and at their
// end: an adapter coming or going touches one item, and the rest of the list stays as it is.
// Filling a toolkit list item by item is what costs (far more than reading the table).
void ReplaceChangedItems(wxComboBox& combo, const PortList& from, const PortList& to)
{
    std::size_t head = 0;
    while (head < from.size() && head < to.size() && SameName(from[head], to[head]))
        ++head;
    const std::size_t room = std::min(from.size(), to.size()) - head;
    std::size_t tail = 0;
    while (tail < room && SameName(from[from.size() - 1 - tail], to[to.size() - 1 - tail]))
        ++tail;

    for (std::size_t i = from.size() - tail; i > head; --i)
        combo.Delete(static_cast<unsigned>(i - 1));
    wxArrayString items;
    for (std::size_t i = head; i < to.size() - tail; ++i)
        items.push_back(wxString::FromUTF8(to[i].first));
    if (!items.empty())
        combo.Insert(items, static_cast<unsigned>(head));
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
    // Only a device name changed: the items stay as they are.
    if (std::equal(ports.begin(), ports.end(), m_portNames.begin(), m_portNames.end(), SameName))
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

    ReplaceChangedItems(*m_portCombo, m_portNames, ports);
    m_portNames = std::move(ports);

    const auto kept = std::find_if(m_portNames.begin(), m_portNames.end(),
                                   [&](const PortEntry& entry)
                                   { return hadSelection && entry.first == selectedName; });
    if (kept != m_portNames.end())
    {
        m_portCombo->SetSelection(static_cast<int>(kept - m_portNames.begin()));
        return true;
    }
    // Nothing selected shows no text, as at start-up.
    m_portCombo->SetSelection(wxNOT_FOUND);
#ifdef __WXGTK__
    // GTK goes on showing the text of a selected item that was deleted. (Windows does not; and
    // while its list is down, the toolkit answers for the selection from before the refresh, so
    // the text must not be asked for there.)
    if (!m_portCombo->GetValue().empty())
        m_portCombo->ChangeValue(wxEmptyString);
#endif
    return true;
}
