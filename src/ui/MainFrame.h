#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "device/UnitRun.h"
#include "ports/PortDetails.h"
#include "ports/PortList.h"
#include "serial/rs232.h"

class wxButton;
class wxComboBox;
class wxRadioButton;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

class MainFrame : public wxFrame
{
public:
    MainFrame(const wxString& title, const wxPoint& pos, const wxSize& size);

    enum
    {
        ID_EXIT = 0,
        ID_PROGRAM = 1,
        ID_ZERO = 2,
        ID_THRESHOLD = 3,
        ID_ABOUT = 4
    };

private:
    void OnExit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnProgram(wxCommandEvent& event);
    void OnZero(wxCommandEvent& event);
    void OnPortDropdown(wxCommandEvent& event);
    void OnPortFocus(wxFocusEvent& event);
    void OnPortChosen(wxCommandEvent& event);

    void FillPortSelector();
    // Lists the ports again; true when the selector's items were replaced.
    bool RefreshPortSelector();
    // The selector's tooltip, for the port at selected (wxNOT_FOUND: none).
    void UpdatePortTooltip(int selected);
    void LoadSettings();
    void SaveSettings();

    // Sets field 0 and paints it at once: the device operations block the event loop.
    void ShowStatus(const wxString& text);
    // A box with the operation's own message; reason, when given, is its secondary text.
    void ShowError(const wxString& message, const std::string& reason = {});
    // Runs the operation through the engine, from the selected port, and shows its result.
    void RunOperation(UnitRequest& request);

    wxComboBox* m_portCombo;
    wxStaticText* m_blankLabel1;
    wxStaticText* m_blankLabel2;
    wxStaticText* m_thresholdLabel;
    wxButton* m_programButton;
    wxButton* m_exitButton;
    wxButton* m_zeroButton;
    wxTextCtrl* m_thresholdCtrl;
    wxRadioButton* m_sens4g;
    wxRadioButton* m_sens12g;
    wxStatusBar* m_statusBar;
    rs232 m_serial;
    // The listed ports, entry i for item i, each with what its item shows.
    PortList m_portNames;
    // Where the ports are listed and described from; tests point them at their own.
    std::string m_portTable = kSystemPortTable;
    std::string m_portByIdDir = kPortByIdDir;
    // The box that says records are not kept comes once a run; stderr hears of each one.
    bool m_recordFailureShown = false;
    // Where a window cannot learn its own size without the compositor's shadow (Wayland), the
    // stored size is worked out from what LoadSettings gave the window: the stored size it
    // applied, if any, the window's size then and its client size then.
    std::optional<wxSize> m_storedSize;
    wxSize m_sizeAtLoad;
    wxSize m_clientSizeAtLoad;

    // Tests reach the members directly, as the operations themselves do.
    friend struct MainFrameAccess;

    wxDECLARE_EVENT_TABLE();
};
