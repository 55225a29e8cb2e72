#pragma once

// The tests' way into the main window's members, which its own operations use directly.

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "ui/MainFrame.h"

struct MainFrameAccess
{
    explicit MainFrameAccess(MainFrame& frame) : f(frame) {}

    wxComboBox* PortCombo() const { return f.m_portCombo; }
    wxStaticText* BlankLabel1() const { return f.m_blankLabel1; }
    wxStaticText* BlankLabel2() const { return f.m_blankLabel2; }
    wxStaticText* ThresholdLabel() const { return f.m_thresholdLabel; }
    wxButton* ProgramButton() const { return f.m_programButton; }
    wxButton* ExitButton() const { return f.m_exitButton; }
    wxButton* ZeroButton() const { return f.m_zeroButton; }
    wxTextCtrl* ThresholdCtrl() const { return f.m_thresholdCtrl; }
    wxRadioButton* Sens4g() const { return f.m_sens4g; }
    wxRadioButton* Sens12g() const { return f.m_sens12g; }
    wxStatusBar* StatusBar() const { return f.m_statusBar; }
    rs232& Serial() const { return f.m_serial; }
    PortList& PortNames() const { return f.m_portNames; }

    // Replaces the discovered ports, keeping item i of the selector at entry i of the list.
    // Without a description, an item is the port's name alone.
    void SetPorts(const PortList& ports) const
    {
        f.m_portNames = ports;
        f.m_portCombo->Clear();
        for (const PortEntry& port : ports)
            f.m_portCombo->Append(wxString::FromUTF8(PortItemText(port)));
    }
    void SetPortByIdDir(const std::string& dir) const { f.m_portByIdDir = dir; }

    void SetPortTable(const std::string& table) const { f.m_portTable = table; }
    void ClearPorts() const
    {
        f.m_portNames.clear();
        f.m_portCombo->Clear();
    }
    void FillPortSelector() const { f.FillPortSelector(); }
    bool RefreshPortSelector() const { return f.RefreshPortSelector(); }
    // The window as it would be had it started on this table of ports.
    void StartOnPortTable(const std::string& table) const
    {
        SetPortTable(table);
        ClearPorts();
        FillPortSelector();
    }

    void LoadSettings() const { f.LoadSettings(); }
    void SaveSettings() const { f.SaveSettings(); }

    MainFrame& f;
};

// A main window built as the application builds it, destroyed at the end of the scope unless
// the test destroyed it already.
class FrameUnderTest
{
public:
    FrameUnderTest();
    ~FrameUnderTest();
    FrameUnderTest(const FrameUnderTest&) = delete;
    FrameUnderTest& operator=(const FrameUnderTest&) = delete;

    MainFrame* operator->() const { return m_frame; }
    MainFrame& operator*() const { return *m_frame; }
    MainFrameAccess Access() const { return MainFrameAccess(*m_frame); }
    // True once the toolkit has deleted the window.
    bool Gone() const { return !m_ref; }

private:
    MainFrame* m_frame;
    wxWeakRef<MainFrame> m_ref;
};
