#pragma once

// The station window's members, for its tests and benchmark: they reach them directly, as the
// window's own operations do. Header-only: the caller links tarvex_stationui.

#include <cstdint>
#include <vector>

#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "stationui/SocketTile.h"
#include "stationui/StationFrame.h"

struct StationFrameAccess
{
    static const std::vector<SocketTile*>& Tiles(const StationFrame& frame)
    {
        return frame.m_tiles;
    }
    static wxTextCtrl* Scan(const StationFrame& frame) { return frame.m_scan; }
    static wxStaticText* Note(const StationFrame& frame) { return frame.m_note; }
    static wxStaticText* LotComplete(const StationFrame& frame) { return frame.m_lotComplete; }
    static wxStaticText* Counts(const StationFrame& frame) { return frame.m_counts; }
    static wxListBox* Results(const StationFrame& frame) { return frame.m_results; }
    static bool Running(const StationFrame& frame) { return frame.m_rules.Running(); }
    static std::uint32_t Batch(const StationFrame& frame) { return frame.m_rules.BatchNumber(); }
};
