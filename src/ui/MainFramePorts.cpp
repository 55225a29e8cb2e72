// The port selector: filled at start-up, then listed again whenever the user opens its list or
// moves to it, so that it follows the system while the program runs.

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/combobox.h>

#include "ui/MainFrame.h"

namespace
{
std::vector<std::string> ItemTexts(const PortList& ports)
{
    std::vector<std::string> items;
    items.reserve(ports.size());
    for (const PortEntry& port : ports)
        items.push_back(PortItemText(port));
    return items;
}

// Replaces only the run of items between what the two lists share at their start and at their
// end: an adapter coming or going touches one item, and the rest of the list stays as it is.
// Filling a toolkit list item by item is what costs (far more than reading the table).
void ReplaceChangedItems(wxComboBox& combo, const std::vector<std::string>& from,
                         const std::vector<std::string>& to)
{
    std::size_t head = 0;
    while (head < from.size() && head < to.size() && from[head] == to[head])
        ++head;
    const std::size_t room = std::min(from.size(), to.size()) - head;
    std::size_t tail = 0;
    while (tail < room && from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;

    for (std::size_t i = from.size() - tail; i > head; --i)
        combo.Delete(static_cast<unsigned>(i - 1));
    wxArrayString items;
    for (std::size_t i = head; i < to.size() - tail; ++i)
        items.push_back(wxString::FromUTF8(to[i]));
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
    DescribePortItems(ports, m_portTable);
    const std::vector<std::string> oldItems = ItemTexts(m_portNames);
    const std::vector<std::string> newItems = ItemTexts(ports);
    // Only what the items do not show changed (a driver, a serial number): the items stay as
    // they are, the tooltip follows.
    if (oldItems == newItems)
    {
        m_portNames = std::move(ports);
        UpdatePortTooltip(m_portCombo->GetSelection());
        return false;
    }

    // The selection follows the port's name, byte for byte: that name is what Program opens,
    // names that differ in case are different devices, and names that are not UTF-8 all show
    // as empty items.
    const int selected = m_portCombo->GetSelection();
    const bool hadSelection = selected != wxNOT_FOUND;
    const std::string selectedName = hadSelection
                                         ? m_portNames[static_cast<std::size_t>(selected)].name
                                         : std::string();

    ReplaceChangedItems(*m_portCombo, oldItems, newItems);
    m_portNames = std::move(ports);

    const auto kept = std::find_if(m_portNames.begin(), m_portNames.end(),
                                   [&](const PortEntry& entry)
                                   { return hadSelection && entry.name == selectedName; });
    if (kept != m_portNames.end())
    {
        const int index = static_cast<int>(kept - m_portNames.begin());
        m_portCombo->SetSelection(index);
        UpdatePortTooltip(index);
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
    UpdatePortTooltip(wxNOT_FOUND);
    return true;
}

void MainFrame::FillPortSelector()
{
    ListSerialPorts(m_portNames, m_portTable);
    DescribePortItems(m_portNames, m_portTable);
    // A name that is not valid UTF-8 decodes to an empty item, which keeps item i at entry i.
    for (const PortEntry& port : m_portNames)
        m_portCombo->Append(wxString::FromUTF8(PortItemText(port)));
    UpdatePortTooltip(wxNOT_FOUND);
}

void MainFrame::UpdatePortTooltip(int selected)
{
    const std::size_t index = static_cast<std::size_t>(selected);
    if (selected < 0 || index >= m_portNames.size())
    {
        m_portCombo->SetToolTip(wxString::FromUTF8(PortTooltipText(m_portNames, selected)));
        return;
    }
    // The listing read only what the items show; the rest is read for the selected port alone,
    // afresh each time, so the list keeps what the items show and nothing older.
    PortEntry port = m_portNames[index];
    CompletePortDetails(port, m_portTable, m_portByIdDir);
    m_portCombo->SetToolTip(wxString::FromUTF8(PortTooltipText(port)));
}

void MainFrame::OnPortChosen(wxCommandEvent& event)
{
    UpdatePortTooltip(m_portCombo->GetSelection());
    event.Skip();
}
