/*
 * Shows a job in editable fields and reads them back into a new StationJob. The constructor fills
 * the controls from the job shown, and the two radio buttons decide which source field is enabled.
 * Job() then takes only the chosen source. Nothing is checked here: StationApp's loop checks the
 * result and opens a new dialog with the same values when they are wrong.
 */
#include "stationui/JobDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "ports/PortList.h"

JobDialog::JobDialog(wxWindow* parent, const StationJob& shown, const std::string& tableRoot)
    : wxDialog(parent, wxID_ANY, _("Tarvex Station: the job"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    // wxRB_GROUP starts the group that m_byPort joins, so choosing one clears the other.
    m_byFixture = new wxRadioButton(this, wxID_ANY, _("Fixture file"), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    // The file's path as typed: the Windows build carries no file dialog.
    m_fixture = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(shown.fixture.value_or("")),
                               wxDefaultPosition, wxSize(360, -1));
    m_fixture->SetHint(_("The fixture file"));
    m_byPort = new wxRadioButton(this, wxID_ANY, _("One port"));
    wxArrayString ports;
    PortList listed;
    ListSerialPorts(listed, tableRoot);
    for (const PortEntry& port : listed)
        ports.Add(wxString::FromUTF8(port.name));
    // A combo box rather than a plain choice: a stored port that is not connected now still shows,
    // and a name not listed can be typed.
    m_port = new wxComboBox(this, wxID_ANY,
                            shown.ports.empty() ? wxString() : wxString::FromUTF8(shown.ports[0]),
                            wxDefaultPosition, wxDefaultSize, ports);
    m_range = new wxChoice(this, wxID_ANY);
    m_range->Append("4g");
    m_range->Append("12g");
    // Any stored range other than "12g" shows as 4g.
    m_range->SetSelection(shown.range == "12g" ? 1 : 0);
    m_threshold = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(shown.threshold));
    m_station = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(shown.station.value_or("")));
    m_lot = new wxTextCtrl(this, wxID_ANY,
                           shown.lot ? wxString(std::to_string(*shown.lot)) : wxString());
    // Without a stored port the fixture is chosen, also for a job that has neither.
    m_byFixture->SetValue(shown.ports.empty());
    m_byPort->SetValue(!shown.ports.empty());

    auto* grid = new wxFlexGridSizer(2, wxSize(12, 8));
    grid->AddGrowableCol(1);
    grid->Add(m_byFixture, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_fixture, 1, wxEXPAND);
    grid->Add(m_byPort, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_port, 1, wxEXPAND);
    const auto row = [this, grid](const wxString& label, wxWindow* control)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    row(_("Range"), m_range);
    row(_("Threshold"), m_threshold);
    row(_("Station name"), m_station);
    row(_("Lot size (empty: no lot)"), m_lot);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 12);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(sizer);

    m_byFixture->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSourceChosen(); });
    m_byPort->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSourceChosen(); });
    // SetValue sends no event, so the first enabling is done by hand.
    OnSourceChosen();
}

void JobDialog::OnSourceChosen()
{
    m_fixture->Enable(m_byFixture->GetValue());
    m_port->Enable(m_byPort->GetValue());
}

StationJob JobDialog::Job(std::string& lotText) const
{
    // Starts from a default job, so what the dialog has no field for keeps StationJob's defaults.
    StationJob job;
    if (m_byFixture->GetValue())
        job.fixture = m_fixture->GetValue().Strip(wxString::both).utf8_string();
    else
        job.ports = {m_port->GetValue().utf8_string()};
    job.range = m_range->GetSelection() == 1 ? "12g" : "4g";
    job.threshold = m_threshold->GetValue().utf8_string();
    // A blank name leaves the station unset instead of set to an empty string.
    const std::string station = m_station->GetValue().Strip(wxString::both).utf8_string();
    if (!station.empty())
        job.station = station;
    // Handed back as text, with job.lot left unset: the caller passes it to SetLot, which can tell
    // a wrong size.
    lotText = m_lot->GetValue().Strip(wxString::both).utf8_string();
    return job;
}
