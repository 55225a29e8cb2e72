#pragma once

// The job dialog, for a station started without a job on its command line: the fixture file or
// one port, the range, the threshold, the station's name and the lot's size. It only asks; the
// job is checked as one from the command line is.

#include <string>

#include <wx/dialog.h>

#include "stationui/StationJob.h"

class wxChoice;
class wxComboBox;
class wxRadioButton;
class wxTextCtrl;

class JobDialog : public wxDialog
{
public:
    // shown: the job to start from (the stored one); tableRoot: where the ports are listed.
    JobDialog(wxWindow* parent, const StationJob& shown, const std::string& tableRoot);

    // The job as the dialog holds it; lotText is what the lot's field holds when it is no size.
    StationJob Job(std::string& lotText) const;

private:
    void OnSourceChosen();

    wxRadioButton* m_byFixture;
    wxRadioButton* m_byPort;
    wxTextCtrl* m_fixture;
    wxComboBox* m_port;
    wxChoice* m_range;
    wxTextCtrl* m_threshold;
    wxTextCtrl* m_station;
    wxTextCtrl* m_lot;

    friend struct JobDialogAccess;
};
