#pragma once

// One socket of the fixture on the screen: its name, its adapter, the unit scanned for it and
// its state, told by a word and a sign as well as a colour, so that an operator who cannot tell
// red from green, and a screen reader, get it too. The last result stays until the socket's
// next unit is scanned.

#include <cstdint>
#include <string>

#include <wx/panel.h>

class wxStaticText;

enum class TileState
{
    Waiting,     // no unit
    Loaded,      // a unit scanned, the batch not started
    Programming, // its unit's bytes going out
    Done,
    Partial,
    Failed
};

class SocketTile : public wxPanel
{
public:
    SocketTile(wxWindow* parent, const std::string& socket);

    // "FT232R USB UART, serial A50285BI", or "not connected: ..." when reached is false.
    void ShowAdapter(const std::string& adapter, bool reached);
    // The unit in the socket (empty: none scanned) and its state; detail: the bytes sent so far
    // while programming, the reason and the remedy after PARTIAL or FAILED.
    void Show(TileState state, const std::string& unit, const std::string& detail = {});
    void ShowSent(std::uint32_t sent, std::size_t total);

    TileState State() const { return m_state; }
    // The state's word as shown ("DONE"), and the whole tile as a screen reader names it.
    wxString StateWord() const;
    wxString Spoken() const;
    wxString Detail() const;
    wxString Unit() const;

private:
    void Paint();

    std::string m_socket;
    std::string m_unit;
    std::string m_adapter;
    TileState m_state = TileState::Waiting;
    wxString m_detailFull;
    wxStaticText* m_name;
    wxStaticText* m_adapterText;
    wxStaticText* m_unitText;
    wxStaticText* m_sign;
    wxStaticText* m_word;
    wxStaticText* m_detail;
};
