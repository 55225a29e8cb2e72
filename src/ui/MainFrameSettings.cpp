// The main window's settings: what the user chose and where the window was, kept between runs.

#include <algorithm>
#include <limits>

#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "settings/SettingsStore.h"
#include "settings/StoredChoices.h"
#include "ui/MainFrame.h"

namespace
{
const char* const kWidthKey = "Width";
const char* const kHeightKey = "Height";
const char* const kPosXKey = "PosX";
const char* const kPosYKey = "PosY";
// The toolkit's "no position": SetSize keeps the current coordinate.
const int kNoPosition = wxDefaultCoord;

// A stored number that an int cannot carry counts as missing, like one that is no number at
// all; the toolkit's own int overload would assert on it.
bool ReadInt(const wxConfigBase& store, const char* key, int& value)
{
    long number = 0;
    if (!store.Read(key, &number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

// How far a window may stand out over the edges of the displays: Windows places a maximised
// window's frame 8 px beyond every edge of its display, and that rectangle must come back.
const int kOverhang = 16;

// A stored window must be no larger than all displays together and their overhang, or it is out
// of reach in part, and one tens of thousands of pixels across holds start-up for seconds while
// the X server allocates it.
bool FitsTheDesktop(const wxSize& size)
{
    wxRect desktop;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        desktop.Union(wxDisplay(i).GetGeometry());
    return size.x <= desktop.width + 2 * kOverhang && size.y <= desktop.height + 2 * kOverhang;
}

// And where it is placed at its stored position, it must overlap some display, or it opens out
// of reach after a display has gone.
bool IsReachable(const wxRect& rect)
{
    bool overlaps = false;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        overlaps = overlaps || wxDisplay(i).GetGeometry().Intersects(rect);
    return overlaps && FitsTheDesktop(rect.GetSize());
}

// Under a Wayland compositor a window can neither place itself nor learn where it is, and the
// size the toolkit reads back includes the shadow that GTK draws around it. Started with
// GDK_BACKEND=x11 (through Xwayland) the session is an X11 one.
bool CompositorPlacesWindows()
{
#ifdef __WXGTK__
    return wxGetDisplayInfo().type == wxDisplayWayland;
#else
    return false;
#endif
}
} // namespace

void MainFrame::LoadSettings()
{
    SettingsStore settings;
    const wxConfigBase& store = settings.Store();

    const StoredChoices choices = ReadStoredChoices(store);

    // The stored port is a name, matched against the ports' names (not the items, which may
    // carry a description), ignoring case; the first match wins. An empty name selects nothing,
    // even where a name shows as empty text.
    if (choices.port && !choices.port->empty())
    {
        const wxString port = wxString::FromUTF8(*choices.port);
        for (std::size_t i = 0; i < m_portNames.size(); ++i)
        {
            if (wxString::FromUTF8(m_portNames[i].name).IsSameAs(port, false))
            {
                m_portCombo->SetSelection(static_cast<int>(i));
                UpdatePortTooltip(static_cast<int>(i));
                break;
            }
        }
    }

    if (choices.sensitivity == kSensitivity4g)
        m_sens4g->SetValue(true);
    else if (choices.sensitivity == kSensitivity12g)
        m_sens12g->SetValue(true);

    if (choices.threshold)
        m_thresholdCtrl->SetValue(wxString::FromUTF8(*choices.threshold));

    const bool placedByCompositor = CompositorPlacesWindows();
    m_storedSize.reset();
    int width = 0, height = 0, x = 0, y = 0;
    if (ReadInt(store, kWidthKey, width) && ReadInt(store, kHeightKey, height) &&
        ReadInt(store, kPosXKey, x) && ReadInt(store, kPosYKey, y))
    {
        // Judged as SetSize will place it: -1 keeps the current coordinate or takes the best
        // size, and no size goes below the minimum.
        const wxPoint current = GetPosition();
        const wxSize best = GetBestSize();
        const wxSize minimum = GetMinSize();
        const wxRect target(x == wxDefaultCoord ? current.x : x,
                            y == wxDefaultCoord ? current.y : y,
                            width == wxDefaultCoord ? best.x : std::max(width, minimum.x),
                            height == wxDefaultCoord ? best.y : std::max(height, minimum.y));
        // The compositor places the window: only its size is the window's to apply.
        if (placedByCompositor ? FitsTheDesktop(target.GetSize()) : IsReachable(target))
        {
            if (placedByCompositor)
                SetSize(wxDefaultCoord, wxDefaultCoord, width, height);
            else
                SetSize(x, y, width, height);
            m_storedSize = wxSize(width, height);
        }
    }
    m_sizeAtLoad = GetSize();
    m_clientSizeAtLoad = GetClientSize();
}

void MainFrame::SaveSettings()
{
    SettingsStore settings;
    wxConfigBase& store = settings.Store();

    // The port's name alone, as before items carried descriptions.
    const int selected = m_portCombo->GetSelection();
    store.Write(kPortKey,
                selected == wxNOT_FOUND
                    ? wxString()
                    : wxString::FromUTF8(m_portNames[static_cast<std::size_t>(selected)].name));
    store.Write(kSensitivityKey, m_sens12g->GetValue() ? kSensitivity12g : kSensitivity4g);
    store.Write(kThresholdKey, m_thresholdCtrl->GetValue());

    if (CompositorPlacesWindows())
    {
        // Only a change of the client size is the user's: the size read back has grown by the
        // shadow since the window was mapped. A session without a resize stores back the size
        // it loaded, as it was stored.
        const wxSize resized = GetClientSize() - m_clientSizeAtLoad;
        const bool unresized = resized == wxSize(0, 0);
        const wxSize size = unresized && m_storedSize ? *m_storedSize : m_sizeAtLoad + resized;
        store.Write(kWidthKey, size.x);
        store.Write(kHeightKey, size.y);
        // The position an X11 session stored stays for it; with none, the toolkit's "no
        // position" lets the next start apply the size, which needs all four keys.
        int kept = 0;
        if (!ReadInt(store, kPosXKey, kept))
            store.Write(kPosXKey, kNoPosition);
        if (!ReadInt(store, kPosYKey, kept))
            store.Write(kPosYKey, kNoPosition);
    }
    else
    {
        const wxPoint position = GetPosition();
        const wxSize size = GetSize();
        store.Write(kWidthKey, size.x);
        store.Write(kHeightKey, size.y);
        store.Write(kPosXKey, position.x);
        store.Write(kPosYKey, position.y);
    }

    settings.Commit();
}
