/*
 * Draws one socket as a coloured panel with its name, adapter, unit, state and detail. The Show
 * methods only change the stored members and then call Paint, which sets every label, colour,
 * tooltip and accessible text from them again. What is seen and what a screen reader says
 * therefore come from the same values. The methods touch controls, so they belong on the window's
 * thread.
 */
#include "stationui/SocketTile.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include "stationui/AccessibleName.h"
#include "stationui/StationFont.h"

namespace
{
// wxTRANSLATE only marks these for the catalogue; StateWord and Unit translate them when they are
// shown, once the language has been set up.
const char* const kWaitingWord = wxTRANSLATE("waiting for a unit");
const char* const kLoadedWord = wxTRANSLATE("ready");
const char* const kProgrammingWord = wxTRANSLATE("programming");
const char* const kDoneWord = wxTRANSLATE("DONE");
const char* const kPartialWord = wxTRANSLATE("PARTIAL");
const char* const kFailedWord = wxTRANSLATE("FAILED");
const char* const kNoUnit = wxTRANSLATE("no unit scanned");

// The detail keeps to two lines of the tile; the rest goes to its tooltip.
constexpr int kDetailLines = 2;

// How a state looks: LookOf is the one place where its word, sign and colours are chosen together.
struct Look
{
    const char* word;
    const char* sign; // a shape for each state, not only a colour
    wxColour background;
    wxColour text;
};

Look LookOf(TileState state)
{
    switch (state)
    {
    case TileState::Waiting: return {kWaitingWord, "\xE2\x97\x8B", {0xE0, 0xE0, 0xE0}, *wxBLACK};
    case TileState::Loaded: return {kLoadedWord, "\xE2\x97\x8F", {0xCF, 0xD8, 0xDC}, *wxBLACK};
    case TileState::Programming:
        return {kProgrammingWord, "\xE2\x86\xBB", {0x90, 0xA4, 0xAE}, *wxBLACK};
    case TileState::Done: return {kDoneWord, "\xE2\x9C\x94", {0x1B, 0x7F, 0x3B}, *wxWHITE};
    case TileState::Partial: return {kPartialWord, "\xE2\x9A\xA0", {0xF5, 0xA6, 0x23}, *wxBLACK};
    case TileState::Failed: return {kFailedWord, "\xE2\x9C\x96", {0xC6, 0x28, 0x28}, *wxWHITE};
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // of a state left out.
    return {kWaitingWord, "", *wxLIGHT_GREY, *wxBLACK};
}

wxStaticText* Text(wxWindow* parent, double scale, bool bold, long style = 0)
{
    auto* text = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  style);
    text->SetFont(StationFont(scale, bold));
    return text;
}

// At most kDetailLines lines of the width, the last one cut with an ellipsis.
wxString TwoLines(wxWindow* window, const wxString& text, int width)
{
    wxString out;
    wxString line;
    int lines = 1;
    // The null escape character turns off wxSplit's escaping, so that backslashes in the text stay
    // as they are.
    for (const wxString& word : wxSplit(text, ' ', '\0'))
    {
        const wxString longer = line.empty() ? word : line + " " + word;
        // A single word wider than the tile still gets a line of its own, since an empty line
        // takes any word.
        if (line.empty() || window->GetTextExtent(longer).GetWidth() <= width)
        {
            line = longer;
            continue;
        }
        // If two words fit a line, five words of equal length give "a b", then "c d" with the
        // ellipsis: the fifth word arrives when lines is already 2.
        if (lines == kDetailLines)
            return out + line + wxString::FromUTF8("\xE2\x80\xA6");
        out += line + "\n";
        line = word;
        ++lines;
    }
    return out + line;
}
} // namespace

SocketTile::SocketTile(wxWindow* parent, const std::string& socket)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE), m_socket(socket)
{
    m_name = Text(this, 1.6, true);
    m_name->SetLabel(wxString::FromUTF8(socket));
    m_adapterText = Text(this, 1.0, false, wxST_ELLIPSIZE_END);
    m_unitText = Text(this, 1.3, false, wxST_ELLIPSIZE_MIDDLE);
    m_sign = Text(this, 2.2, true);
    m_word = Text(this, 2.2, true);
    m_detail = Text(this, 1.0, false);

    auto* state = new wxBoxSizer(wxHORIZONTAL);
    state->Add(m_sign, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    state->Add(m_word, 1, wxALIGN_CENTER_VERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_name, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(m_adapterText, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(m_unitText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->AddStretchSpacer();
    sizer->Add(state, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(m_detail, 0, wxEXPAND | wxALL, 8);
    SetSizer(sizer);
    SetMinSize(wxSize(150, 150));
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             // Skipped so that the panel's own layout still runs; Paint follows after the event,
             // when the client width it wraps the detail to is the new one.
             event.Skip();
             CallAfter([this] { Paint(); });
         });
    Paint();
}

void SocketTile::ShowAdapter(const std::string& adapter, bool reached)
{
    // An adapter that is not reached is marked by a sign in the text as well, so that the line
    // reads without its colour.
    m_adapter = reached ? adapter : "\xE2\x9C\x96 " + adapter;
    Paint();
}

void SocketTile::Show(TileState state, const std::string& unit, const std::string& detail)
{
    // Replaces unit and detail too: a call without a detail clears the last one.
    m_state = state;
    m_unit = unit;
    m_detailFull = wxString::FromUTF8(detail);
    Paint();
}

void SocketTile::ShowSent(std::uint32_t sent, std::size_t total)
{
    // TRANSLATORS: %1$s bytes of the command's %2$s have gone out so far.
    const wxString text = wxString::Format(_("%1$s of %2$s bytes sent"), std::to_string(sent),
                                           std::to_string(total));
    // Replaces only the detail; the state and the unit stay as the last Show left them.
    m_detailFull = text;
    Paint();
}

wxString SocketTile::StateWord() const
{
    return wxGetTranslation(LookOf(m_state).word);
}

wxString SocketTile::Unit() const
{
    return m_unit.empty() ? wxGetTranslation(kNoUnit) : wxString::FromUTF8(m_unit);
}

wxString SocketTile::Detail() const
{
    return m_detailFull;
}

// For socket 2 with unit U17 done and no detail this gives "Socket 2, U17: DONE"; a detail follows
// after a full stop.
wxString SocketTile::Spoken() const
{
    // TRANSLATORS: a tile as a screen reader says it: %1$s the socket, %2$s its unit, %3$s its
    // state ("DONE").
    wxString spoken = wxString::Format(_("Socket %1$s, %2$s: %3$s"), wxString::FromUTF8(m_socket),
                                       Unit(), StateWord());
    if (!Detail().empty())
        spoken += ". " + Detail();
    return spoken;
}

void SocketTile::Paint()
{
    const Look look = LookOf(m_state);
    SetBackgroundColour(look.background);
    for (wxStaticText* text : {m_name, m_adapterText, m_unitText, m_sign, m_word, m_detail})
        text->SetForegroundColour(look.text);
    m_adapterText->SetLabel(wxString::FromUTF8(m_adapter));
    m_adapterText->SetToolTip(wxString::FromUTF8(m_adapter));
    m_unitText->SetLabel(Unit());
    m_sign->SetLabel(wxString::FromUTF8(look.sign));
    m_word->SetLabel(StateWord());
    // The 16 are the sizer's border of 8 on the left and right of m_detail.
    const int width = GetClientSize().GetWidth() - 16;
    // Before the first layout the width may not be positive yet; the text then stays whole until a
    // size event paints again.
    m_detail->SetLabel(width > 0 ? TwoLines(m_detail, m_detailFull, width) : m_detailFull);
    m_detail->SetToolTip(m_detailFull);
    // What a screen reader names: the tile itself carries its socket, unit and state.
    SetAccessibleName(this, Spoken());
    SetLabel(Spoken());
    SetHelpText(Spoken());
    // New labels change the sizes the sizer has to share out.
    Layout();
    Refresh();
}
