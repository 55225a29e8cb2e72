#pragma once

// The operator's station window: one tile per socket in the fixture's order, the job and the
// run's counts above, the last results below, and the scan field that always has the focus.
// Scans fill the sockets as the station's rules say; a batch's units run on threads of their own
// (BatchRunner), so the window never waits for a port; what they tell comes back as events.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "common/Texts.h"
#include "device/UnitRun.h"
#include "ports/PortList.h"
#include "station/StationRules.h"
#include "stationui/BatchRunner.h"
#include "stationui/StationJob.h"

class SocketTile;

// Which port a socket's binding reaches now; the reason when none.
struct PortReach
{
    std::optional<PortEntry> port;
    BothTexts reason;
};
class wxButton;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

// An Enter or Start this soon after the one that started a batch is the same press again.
constexpr std::chrono::milliseconds kDoublePress{500};

// The results the list keeps, newest first.
constexpr unsigned kResultsShown = 20;

class StationFrame : public wxFrame
{
public:
    // exitStatus hears the program's status when the window ends (0, or a signal's).
    StationFrame(const StationJob& job, std::vector<JobSocket> sockets,
                 std::function<void(int)> exitStatus, std::string tableRoot = kSystemPortTable);
    ~StationFrame() override;

    // Ends the window as its close box does, once the running batch is finished and recorded,
    // with the status of the signal that asked for it; the place is not stored then.
    void EndOnSignal(int status);

private:
    void OnScanEntered(wxCommandEvent& event);
    void OnStartPressed();
    void OnEscapePressed();
    void OnKey(wxKeyEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnAdapterTimer(wxTimerEvent& event);

    // Starts a batch with the sockets filled (none: every socket without identifiers, when
    // everyWhenEmpty); false when none starts.
    bool StartBatch(bool everyWhenEmpty);
    void OnUnitEnded(std::size_t index, const UnitResult& result, std::uint32_t attempt, bool last);
    void OnBatchEnded();
    void Refuse(const wxString& why);
    void Note(const wxString& what);
    void ShowCounts();
    void RefreshAdapters();
    void ShowAdapter(std::size_t socket, const PortReach& reach);
    void AddResult(const std::string& socket, const std::string& unit, Outcome outcome,
                   const std::string& reason);
    void FocusScan();
    void FinishClose();

    StationJob m_job;
    std::vector<JobSocket> m_sockets;
    std::function<void(int)> m_exitStatus;
    std::string m_tableRoot;
    StationRules m_rules;
    std::vector<SocketTile*> m_tiles;
    std::vector<BatchSocket> m_batch;
    BatchRunner m_runner;
    std::chrono::steady_clock::time_point m_lastStart{};
    bool m_closeAsked = false;
    bool m_bySignal = false;
    int m_status = 0;
    bool m_recordFailureShown = false;
    bool m_boxOpen = false;
    std::optional<std::string> m_recordFailure; // this batch's first, told at its end
    std::size_t m_commandSize = 0;
    wxTimer m_adapterTimer;

    wxStaticText* m_jobLine;
    wxStaticText* m_counts;
    wxStaticText* m_lot;
    wxStaticText* m_lotComplete;
    wxTextCtrl* m_scan;
    wxStaticText* m_note;
    wxButton* m_start;
    wxListBox* m_results;

    // Tests reach the members directly, as the window's own operations do.
    friend struct StationFrameAccess;
};
