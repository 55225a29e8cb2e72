/*
 * Turns scans into batches and shows how they go. A scan passes through m_rules, which says which
 * socket it fills; StartBatch builds one request for each socket and gives them to m_runner, whose
 * threads report back through CallAfter to OnUnitEnded and then OnBatchEnded. The members and
 * controls are therefore changed on the window's thread alone. Sockets, tiles and the rules share
 * one index, while a running batch has its own, which m_batch maps to sockets. Closing during a
 * batch is put off until OnBatchEnded.
 */
#include "stationui/StationFrame.h"

#include <ctime>
#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include "common/Diagnostic.h"
#include "common/Version.h"
#include "ports/PortChoice.h"
#include "ports/PortDetails.h"
#include "serial/rs232.h"
#include "station/UnitLabel.h"
#include "stationui/AccessibleName.h"
#include "stationui/SocketTile.h"
#include "stationui/StationFont.h"
#include "stationui/StationSettings.h"

#ifndef _WIN32
#include "resources/stationicon.xpm"
#endif

namespace
{
// Only marked here and translated by Tr at each use, as these are set before the program has
// chosen its language.
const char* const kTitle = wxTRANSLATE("Tarvex Station");
// The main window's words for a record not written, told the same way.
const char* const kRecordFailedMessage = wxTRANSLATE("The operation could not be recorded.");
const char* const kRecordFailedRemedy = wxTRANSLATE(
    "Programming goes on without records until this is mended: make the folder "
    "writable or free some space on its disk. This box is shown once; each operation "
    "that is not recorded is also reported on standard error.");
const char* const kProgram = "tarvex-station";
const char* const kNoIdentifier = wxTRANSLATE("(no identifier)");

wxString Tr(const char* english)
{
    return wxGetTranslation(english);
}

wxString Utf8(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// Finds the port a binding stands for. The answer holds either a port or a reason, never both, and
// callers test port to tell which.
PortReach ReachOf(const std::string& binding, const PortList& ports)
{
    PortReach reach;
    const PortChoice choice = ChoosePort(binding, ports);
    if (choice.found)
    {
        reach.port = ports[choice.index];
        return reach;
    }
    // The most telling reason wins: several fitting ports first, then the chooser's own words for
    // an ambiguous binding, and "not connected" when neither has anything to say.
    reach.reason = MatchesSeveral(PortsFitting(binding, ports));
    if (reach.reason.Empty() && choice.ambiguous)
        reach.reason = BothTexts{choice.reason, choice.told};
    if (reach.reason.Empty())
        reach.reason = InBoth(N_("not connected"));
    return reach;
}

// Lists the ports again at each call, so that an adapter plugged in or out since the last one is
// seen.
PortList ListedPorts(const std::string& tableRoot)
{
    PortList ports;
    ListSerialPorts(ports, tableRoot);
    DescribePorts(ports, tableRoot);
    return ports;
}

// The engine's port source for a socket whose port was looked up: its port, or none with the
// reason and what to do; a socket is tried once an attempt.
PortSource PortOf(const PortReach& reach, const std::string& tableRoot)
{
    std::optional<UnitPort> port;
    if (reach.port)
    {
        // The details are completed on a copy; the caller's reach stays as it was looked up.
        PortEntry chosen = *reach.port;
        CompletePortDetails(chosen, tableRoot);
        port = UnitPort{chosen.name, chosen.details};
    }
    // TRANSLATORS: %s says why the socket reaches no port ("not connected").
    const char* const remedy = N_("%s; connect the socket's adapter, then scan the unit again");
    // The reason is made in both languages now, so that the function returned holds plain values
    // and can run on a unit's thread without the window.
    const BothTexts reason{TextIn(TextLanguage::English, remedy, {reach.reason.english}),
                           TextIn(TextLanguage::User, remedy, {reach.reason.told})};
    return [port, reason](UnitResult& result) -> std::optional<UnitPort>
    {
        // Once a port has been tried there is no second one to offer, which ends the attempt's
        // search.
        if (result.tried)
            return std::nullopt;
        // With no port the result gets its reason here; OnUnitEnded shows this text when
        // result.tried is false.
        if (!port)
            result.reason = reason;
        return port;
    };
}

std::string AdapterText(const PortEntry& port)
{
    std::string text = PortItemText(port);
    // The serial number tells two adapters of the same model apart, but not every adapter has one.
    if (!port.details.serial.empty())
        text += ", " + TextIn(TextLanguage::User, N_("serial %s"), {port.details.serial});
    return text;
}

TileState TileOf(Outcome outcome)
{
    switch (outcome)
    {
    case Outcome::Done: return TileState::Done;
    case Outcome::Partial: return TileState::Partial;
    case Outcome::Failed:
    case Outcome::Interrupted: break;
    }
    // An interrupted unit has no tile state of its own and shows as failed.
    return TileState::Failed;
}

// The outcome's word, as the tiles show it.
wxString OutcomeWord(Outcome outcome)
{
    switch (outcome)
    {
    // The same English words as the tile's constants, so that both find the same translation.
    case Outcome::Done: return Tr("DONE");
    case Outcome::Partial: return Tr("PARTIAL");
    case Outcome::Failed:
    case Outcome::Interrupted: break;
    }
    return Tr("FAILED");
}
} // namespace

StationFrame::StationFrame(const StationJob& job, std::vector<JobSocket> sockets,
                           std::function<void(int)> exitStatus, std::string tableRoot)
    : wxFrame(nullptr, wxID_ANY, Tr(kTitle), wxDefaultPosition, wxSize(1024, 768)), m_job(job),
      m_sockets(std::move(sockets)), m_exitStatus(std::move(exitStatus)),
      m_tableRoot(std::move(tableRoot)), m_rules(
                                             [this]
                                             {
                                                 // Reads the member, as the sockets parameter has
                                                 // been moved from by now; m_sockets must therefore
                                                 // be declared before m_rules in the class.
                                                 std::vector<std::string> names;
                                                 for (const JobSocket& socket : m_sockets)
                                                     names.push_back(socket.name);
                                                 return names;
                                             }(),
                                             job.repeat, job.lot),
      m_adapterTimer(this)
{
    // Built only to learn the command's length, the total in "bytes sent". One size serves all
    // sockets, since range and threshold belong to the job.
    UnitRequest probe;
    probe.range = m_job.range;
    probe.threshold = m_job.threshold;
    m_commandSize = UnitCommand(probe).size();

    SetIcon(wxICON(STATIONICON));

    auto* file = new wxMenu;
    file->Append(wxID_EXIT, _("E&xit\tCtrl+Q"));
    auto* menus = new wxMenuBar;
    menus->Append(file, _("&File"));
    SetMenuBar(menus);

    auto* panel = new wxPanel(this);
    m_jobLine = new wxStaticText(panel, wxID_ANY, Utf8(JobLine(m_job)), wxDefaultPosition,
                                 wxDefaultSize, wxST_ELLIPSIZE_END);
    m_jobLine->SetFont(StationFont(1.2));
    m_jobLine->SetToolTip(m_jobLine->GetLabel());
    m_counts = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    m_counts->SetFont(StationFont(1.5, true));
    m_lot = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    m_lot->SetFont(StationFont(1.5, true));
    m_lotComplete = new wxStaticText(panel, wxID_ANY, _("Lot complete"));
    m_lotComplete->SetFont(StationFont(3.0, true));
    m_lotComplete->Hide();

    auto* scanLabel = new wxStaticText(panel, wxID_ANY, _("Scan:"));
    scanLabel->SetFont(StationFont(1.5, true));
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and no scan would
    // arrive.
    m_scan = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(280, -1),
                            wxTE_PROCESS_ENTER);
    m_scan->SetFont(StationFont(1.6));
    SetAccessibleName(m_scan, _("Scan"));
    m_start = new wxButton(panel, wxID_ANY, _("Start (F5)"));
    m_start->SetFont(StationFont(1.5, true));
    m_note = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxST_ELLIPSIZE_END);
    m_note->SetFont(StationFont(1.3, true));

    // At most four columns: 3 sockets make one row of three, 6 make a row of four and a row of
    // two.
    auto* tiles = new wxGridSizer(m_sockets.size() <= 4 ? static_cast<int>(m_sockets.size()) : 4,
                                  wxSize(8, 8));
    for (const JobSocket& socket : m_sockets)
    {
        auto* tile = new SocketTile(panel, socket.name);
        // Pushed in the order of m_sockets, so that one index serves both; the rest of the class
        // relies on it.
        m_tiles.push_back(tile);
        tiles->Add(tile, 1, wxEXPAND);
    }

    // A line a result, each naming what it is, so that it reads alone (and to a screen reader).
    m_results = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 120));
    m_results->SetFont(StationFont(1.1));
    SetAccessibleName(m_results, _("Last results"));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_counts, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(m_lot, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 16);
    auto* scanRow = new wxBoxSizer(wxHORIZONTAL);
    scanRow->Add(scanLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    scanRow->Add(m_scan, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    scanRow->Add(m_start, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
    scanRow->Add(m_note, 1, wxALIGN_CENTER_VERTICAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_jobLine, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(m_lotComplete, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 4);
    sizer->Add(scanRow, 0, wxEXPAND | wxALL, 8);
    sizer->Add(tiles, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(m_results, 0, wxEXPAND | wxALL, 8);
    panel->SetSizer(sizer);
    SetMinSize(wxSize(800, 600));

    if (const std::optional<StationPlace> place = LoadStationPlace())
    {
        // The stored rectangle is set before maximizing, so that the window has a normal size to
        // go back to.
        SetSize(place->rect);
        if (place->maximized)
            Maximize();
    }

    for (SocketTile* tile : m_tiles)
        tile->Show(TileState::Waiting, {});
    RefreshAdapters();
    ShowCounts();

    m_scan->Bind(wxEVT_TEXT_ENTER, &StationFrame::OnScanEntered, this);
    m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStartPressed(); });
    Bind(wxEVT_CHAR_HOOK, &StationFrame::OnKey, this);
    Bind(wxEVT_CHILD_FOCUS, &StationFrame::OnChildFocus, this);
    panel->Bind(wxEVT_CHILD_FOCUS, &StationFrame::OnChildFocus, this);
    m_scan->Bind(wxEVT_KILL_FOCUS,
                 [this](wxFocusEvent& event)
                 {
                     // The field must see its own loss of focus first. The focus is taken back
                     // after the event, as changing it inside a focus handler confuses the
                     // toolkit.
                     event.Skip();
                     CallAfter([this] { FocusScan(); });
                 });
    Bind(wxEVT_CLOSE_WINDOW, &StationFrame::OnClose, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    Bind(wxEVT_TIMER, &StationFrame::OnAdapterTimer, this);
    Bind(wxEVT_ACTIVATE,
         [this](wxActivateEvent& event)
         {
             event.Skip();
             if (event.GetActive())
                 CallAfter([this] { FocusScan(); });
         });
    // A click anywhere outside the field gives the focus back to it.
    const std::function<void(wxWindow*)> bindClicks = [&](wxWindow* window)
    {
        if (window != m_scan)
            window->Bind(wxEVT_LEFT_UP,
                         [this](wxMouseEvent& event)
                         {
                             event.Skip();
                             CallAfter([this] { FocusScan(); });
                         });
        for (wxWindow* child : window->GetChildren())
            bindClicks(child);
    };
    // Walks the children that exist now, so it has to come after the whole panel is built; a
    // control added later would not be covered.
    bindClicks(panel);
    m_adapterTimer.Start(2000);
    m_scan->SetFocus();
}

StationFrame::~StationFrame()
{
    // The batch's thread calls back through this frame's pointer, so it must have ended before the
    // members go.
    m_runner.Join();
}

void StationFrame::FocusScan()
{
    // A box on top keeps its own focus.
    if (!m_boxOpen && FindFocus() != m_scan)
        m_scan->SetFocus();
}

void StationFrame::OnChildFocus(wxChildFocusEvent& event)
{
    event.Skip();
    if (event.GetWindow() != m_scan)
        CallAfter([this] { FocusScan(); });
}

void StationFrame::OnKey(wxKeyEvent& event)
{
    // The hook sees a key before the focused control does, so F5 and Escape work while the scan
    // field has the focus. Other keys must be skipped, or nothing could be typed.
    switch (event.GetKeyCode())
    {
    case WXK_F5: OnStartPressed(); return;
    case WXK_ESCAPE: OnEscapePressed(); return;
    default: event.Skip();
    }
}

void StationFrame::Note(const wxString& what)
{
    // Takes back the red that an earlier refusal may have left.
    m_note->SetForegroundColour(GetForegroundColour());
    m_note->SetLabel(what);
    m_note->SetToolTip(what);
}

void StationFrame::Refuse(const wxString& why)
{
    m_note->SetForegroundColour(wxColour(0xB0, 0x00, 0x20));
    // TRANSLATORS: %s says why a scan filled no socket.
    const wxString text = wxString::Format(_("Refused: %s"), why);
    m_note->SetLabel(text);
    // The label is cut with an ellipsis when it is too long for its row; the tooltip keeps the
    // whole reason.
    m_note->SetToolTip(text);
}

void StationFrame::OnScanEntered(wxCommandEvent&)
{
    const std::string line = m_scan->GetValue().utf8_string();
    // Emptied before anything is decided, so that the next scan starts in a clear field even when
    // this one is refused.
    m_scan->Clear();
    const std::string label = CleanUnitLabel(line);
    if (label.empty())
    {
        // A stray Enter never programs a fixture: with none filled nothing starts.
        if (m_rules.FilledCount() > 0)
            StartBatch(false);
        return;
    }
    // The length comes from UnitLabelLength and not from size(), which would count the UTF-8
    // bytes.
    if (UnitLabelLength(label) > kUnitLabelLimit)
    {
        Refuse(wxString::Format(_("an identifier is at most %1$s characters; this one has %2$s"),
                                std::to_string(kUnitLabelLimit),
                                std::to_string(UnitLabelLength(label))));
        return;
    }
    // The close waits for a running batch, so a unit taken now would never be programmed.
    if (m_closeAsked)
    {
        Refuse(_("the station is closing"));
        return;
    }
    const Scan scan = m_rules.Take(label);
    switch (scan.result)
    {
    case ScanResult::Filled:
        m_tiles[scan.socket]->Show(TileState::Loaded, label);
        Note(wxString::Format(_("%1$s in socket %2$s"), Utf8(label),
                              Utf8(m_sockets[scan.socket].name)));
        // The scan that makes the batch ready starts it by itself, with no press of Start.
        if (scan.batchReady)
            StartBatch(false);
        return;
    case ScanResult::DoneBefore:
        // The rules remember when and where the unit was done, so the operator can find the
        // earlier result.
        Refuse(wxString::Format(_("%1$s was done at %2$s UTC (socket %3$s, batch %4$s)"),
                                Utf8(label), Utf8(UtcTimeOfDay(scan.done.at)),
                                Utf8(m_sockets[scan.done.socket].name),
                                std::to_string(scan.done.batch)));
        return;
    case ScanResult::InSocket:
        Refuse(wxString::Format(_("%1$s is in socket %2$s already"), Utf8(label),
                                Utf8(m_sockets[scan.socket].name)));
        return;
    case ScanResult::BatchRunning:
        Refuse(_("the fixture is being programmed; scan this unit again when the batch has "
                 "ended"));
        return;
    case ScanResult::LotComplete: Refuse(_("the lot is complete")); return;
    case ScanResult::Empty: return;
    }
}

void StationFrame::OnStartPressed()
{
    if (m_closeAsked)
        return;
    // Unlike a scan or a bare Enter, a press of Start asks for everyWhenEmpty.
    StartBatch(true);
}

void StationFrame::OnEscapePressed()
{
    // During a batch Escape does nothing: the units being programmed cannot be taken back.
    if (m_rules.Running())
        return;
    // The tiles are reset before Clear, while the rules can still say which sockets were filled.
    // The others keep showing their last result.
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        if (m_rules.Filled()[i])
            m_tiles[i]->Show(TileState::Waiting, {});
    m_rules.Clear();
    Note(_("The sockets not started are empty again."));
}

// Asks the rules for a batch, makes its requests, starts the runner and only then updates the
// screen. False means that nothing was started and nothing has changed on the screen.
bool StationFrame::StartBatch(bool everyWhenEmpty)
{
    const auto now = std::chrono::steady_clock::now();
    // A press soon after a start counts as the same press, even if that batch has already ended.
    // Since m_lastStart is set only by a real start, a refused one delays nothing.
    if (m_rules.Running() || now - m_lastStart < kDoublePress)
        return false;
    const std::optional<std::vector<BatchSocket>> batch = m_rules.Start(everyWhenEmpty);
    if (!batch)
        return false;
    m_lastStart = now;
    // The runner's index is a place in this list, not a socket: for a batch of sockets 0 and 2,
    // index 1 means tile 2.
    m_batch = *batch;
    // Each batch keeps its own first record failure, while m_recordFailureShown lasts as long as
    // the window.
    m_recordFailure.reset();
    const PortList ports = ListedPorts(m_tableRoot);
    std::vector<std::string> bindings;

    // What each run needs, made here: the runs' threads read it and nothing else of the window.
    const std::uint32_t number = m_rules.BatchNumber();
    // A job with a single port and no fixture has no socket worth naming in its record.
    const bool named = m_job.fixture || m_sockets.size() > 1;
    std::vector<UnitRequest> requests;
    std::vector<PortReach> reaches;
    for (const BatchSocket& socket : m_batch)
    {
        const JobSocket& job = m_sockets[socket.socket];
        UnitRequest request;
        request.operation = RecordOperation::Program;
        request.range = m_job.range;
        request.threshold = m_job.threshold;
        request.recordPath = JobRecordPath(m_job);
        request.program = kProgram;
        request.version = kTarvexVersion;
        request.unit = socket.unit;
        request.station = m_job.station;
        request.operatorName = m_job.operatorName;
        if (named)
            request.socket = job.name;
        request.batch = number;
        request.failureContext = FailureContext::StationUnit;
        // The tile tells a failed write; nothing else is to be shown in the middle of it.
        request.reporter = [](const std::string&, const std::string&) {
        };
        request.settle = [](unsigned long ms)
        {
            // To its end: closing the window waits for the batch.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return Interruption{};
        };
        // Looked up once for the whole batch, here: every socket's port is known before the first
        // opens. Another attempt looks again, as the adapter may be back under another name.
        const PortReach reach = ReachOf(job.binding, ports);
        // Kept for the tiles, which show the adapters once the runner has been started.
        reaches.push_back(reach);
        request.port = PortOf(reach, m_tableRoot);
        bindings.push_back(job.binding);
        // Copied into locals, as the progress call comes from the unit's thread long after this
        // loop has ended.
        const std::size_t tile = socket.socket;
        const std::size_t total = m_commandSize;
        request.progress = [this, tile, total](std::uint32_t sent)
        {
            // Runs on the unit's thread, so it only queues the change; m_tiles is read later, on
            // the window's thread.
            CallAfter([this, tile, total, sent] { m_tiles[tile]->ShowSent(sent, total); });
        };
        requests.push_back(std::move(request));
    }
    // The ports open first; the screen catches up during their settle.
    m_runner.Start(
        requests.size(), m_job.retry,
        [requests, bindings, tableRoot = m_tableRoot](std::size_t index, std::uint32_t attempt)
        {
            // The list of requests is shared by all the threads and only read; each attempt
            // changes a copy of its own.
            UnitRequest request = requests[index];
            request.attempt = attempt;
            if (attempt > 1)
                request.port = PortOf(ReachOf(bindings[index], ListedPorts(tableRoot)), tableRoot);
            // A link for each attempt, since the units run at the same time and a retry starts
            // afresh.
            rs232 link;
            return RunUnit(link, request);
        },
        [this](std::size_t index, const UnitResult& result, std::uint32_t attempt, bool last) {
            // The result is copied, because the reference holds only during this call. Queued
            // calls are handled in order, so OnBatchEnded comes after every OnUnitEnded.
            CallAfter([this, index, result, attempt, last]
                      { OnUnitEnded(index, result, attempt, last); });
        },
        [this] { CallAfter([this] { OnBatchEnded(); }); });
    // Whatever the runs have queued by now waits until this method has returned to the event loop,
    // so these first states cannot cover a later one.
    for (std::size_t i = 0; i < m_batch.size(); ++i)
    {
        const BatchSocket& socket = m_batch[i];
        m_tiles[socket.socket]->Show(TileState::Programming, socket.unit.value_or(""));
        m_tiles[socket.socket]->ShowSent(0, m_commandSize);
        ShowAdapter(socket.socket, reaches[i]);
    }
    // Enabled again by OnBatchEnded, unless the lot is complete.
    m_start->Disable();
    Note(wxString::Format(_("Batch %s is being programmed"), std::to_string(number)));
    return true;
}

// Called once for each attempt, on the window's thread. An attempt that will be repeated changes
// only its tile; the last one also goes to the rules, the result list and the counts.
void StationFrame::OnUnitEnded(std::size_t index, const UnitResult& result, std::uint32_t attempt,
                               bool last)
{
    // Valid because m_batch is cleared only in OnBatchEnded, which is queued after the last of
    // these calls.
    const BatchSocket& socket = m_batch[index];
    SocketTile* tile = m_tiles[socket.socket];
    if (result.record && !result.record->ok)
    {
        WriteDiagnostic("the operation was not recorded", result.record->reason);
        // Each failure goes to the diagnostics, but only the batch's first is kept for the box.
        if (!m_recordFailure)
            m_recordFailure = result.record->reason;
    }
    const std::string unit = socket.unit.value_or("");
    // A socket that reached no port has its reason from the port source alone.
    const std::string reason = result.outcome == Outcome::Done ? std::string()
                               : result.tried ? UnitErrorText(result, TextLanguage::User,
                                                              FailureContext::StationUnit)
                                              : result.reason.told;
    // Returns before the rules hear of it, so that a unit is counted once, however many attempts
    // it takes.
    if (!last)
    {
        // TRANSLATORS: %1$s is the attempt that failed, %2$s why.
        tile->Show(TileState::Programming, unit,
                   wxString::Format(_("attempt %1$s failed (%2$s); trying again"),
                                    std::to_string(attempt), Utf8(reason))
                       .utf8_string());
        return;
    }
    // A start time still at the clock's epoch was never set by the run; the present time is used
    // then, so that the rules always get a real one.
    m_rules.Ended(socket.socket, result.outcome, attempt,
                  result.started.time_since_epoch().count() != 0
                      ? result.started
                      : std::chrono::system_clock::now());
    std::string detail = reason;
    // A unit failing on attempt 2 reads "attempt 2: " and the reason; one done on attempt 2 reads
    // just "attempt 2". A first attempt is not mentioned.
    if (attempt > 1)
        detail = wxString::Format(_("attempt %s"), std::to_string(attempt)).utf8_string() +
                 (detail.empty() ? "" : ": " + detail);
    tile->Show(TileOf(result.outcome), unit, detail);
    AddResult(m_sockets[socket.socket].name, unit, result.outcome, reason);
    ShowCounts();
}

void StationFrame::OnBatchEnded()
{
    // This call was the last thing the batch's thread queued, so the wait is short.
    m_runner.Join();
    // Must come before the questions below: the counts, the button and the note show the state
    // after the batch.
    m_rules.EndBatch();
    m_batch.clear();
    ShowCounts();
    m_start->Enable(!m_rules.LotComplete());
    Note(m_rules.LotComplete() ? _("Lot complete") : _("Scan the next units."));
    // Not shown when a close is waiting, as the box would hold the window open until someone
    // answers it.
    if (m_recordFailure && !m_recordFailureShown && !m_closeAsked)
    {
        // Set before the box opens, since events go on being handled while it is shown.
        m_recordFailureShown = true;
        wxMessageDialog box(this, Tr(kRecordFailedMessage), Tr(kTitle), wxOK | wxICON_WARNING);
        box.SetExtendedMessage(Utf8(*m_recordFailure) + "\n\n" + Tr(kRecordFailedRemedy));
        // Keeps FocusScan from pulling the focus out of the box while its event loop runs.
        m_boxOpen = true;
        box.ShowModal();
        m_boxOpen = false;
    }
    // Carries out the close that OnClose put off. The return matters: the frame is on its way out
    // and should not take the focus again.
    if (m_closeAsked)
    {
        FinishClose();
        return;
    }
    m_scan->SetFocus();
}

void StationFrame::AddResult(const std::string& socket, const std::string& unit, Outcome outcome,
                             const std::string& reason)
{
    const std::time_t now = std::time(nullptr);
    char time[16] = {};
    std::tm local{};
#ifdef _WIN32
    // The two platforms' functions take their arguments in opposite order; both fill the caller's
    // struct instead of a shared one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The time takes 8 characters and a null, well within the 16.
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    // TRANSLATORS: a result in the list: %1$s the time, %2$s the socket, %3$s the identifier,
    // %4$s the outcome ("DONE").
    wxString line = wxString::Format(_("%1$s  socket %2$s  %3$s  %4$s"), time, Utf8(socket),
                                     unit.empty() ? Tr(kNoIdentifier) : Utf8(unit),
                                     OutcomeWord(outcome));
    if (!reason.empty())
        line += "  " + Utf8(reason);
    // The newest result goes on top, so the lines beyond kResultsShown are dropped from the
    // bottom.
    m_results->Insert(line, 0);
    while (m_results->GetCount() > kResultsShown)
        m_results->Delete(m_results->GetCount() - 1);
}

void StationFrame::ShowCounts()
{
    const StationCounts& counts = m_rules.Counts();
    // A dash until a first unit has been counted, which also avoids a division by zero. With 39 of
    // 40 units done at the first attempt it shows "97.5 %".
    const wxString yield = counts.firstUnits == 0
                               ? wxString("-")
                               : wxString::Format(
                                     "%.1f %%", 100.0 * static_cast<double>(counts.firstPassDone) /
                                                    static_cast<double>(counts.firstUnits));
    // TRANSLATORS: the run's counts; %4$s is the first-pass yield ("97.5 %").
    m_counts->SetLabel(wxString::Format(
        _("Done %1$s   Partial %2$s   Failed %3$s   First pass %4$s"), std::to_string(counts.done),
        std::to_string(counts.partial), std::to_string(counts.failed), yield));
    // Without a lot the label stays empty, as the constructor made it.
    if (m_rules.Lot())
        // TRANSLATORS: the units done of the lot's size.
        m_lot->SetLabel(wxString::Format(_("Lot: %1$s of %2$s"), std::to_string(counts.done),
                                         std::to_string(*m_rules.Lot())));
    m_lotComplete->Show(m_rules.LotComplete());
    // The texts change width and the "Lot complete" line comes or goes, so the panel has to be
    // laid out again.
    m_counts->GetParent()->Layout();
}

void StationFrame::RefreshAdapters()
{
    // One listing serves all sockets, so the tiles agree with each other.
    const PortList ports = ListedPorts(m_tableRoot);
    for (std::size_t i = 0; i < m_sockets.size(); ++i)
        ShowAdapter(i, ReachOf(m_sockets[i].binding, ports));
}

void StationFrame::ShowAdapter(std::size_t socket, const PortReach& reach)
{
    if (reach.port)
        m_tiles[socket]->ShowAdapter(AdapterText(*reach.port), true);
    else
        m_tiles[socket]->ShowAdapter(reach.reason.told, false);
}

void StationFrame::OnAdapterTimer(wxTimerEvent&)
{
    // During a batch the tiles keep the adapters shown at its start, and the ports are not listed
    // from the timer.
    if (!m_rules.Running())
        RefreshAdapters();
}

void StationFrame::EndOnSignal(int status)
{
    // Stored before Close, as FinishClose may run within that call and pass the status on. Closing
    // the usual way also means that a signal lets a running batch end first.
    m_status = status;
    m_bySignal = true;
    Close();
}

void StationFrame::OnClose(wxCloseEvent& event)
{
    if (m_rules.Running())
    {
        // The batch is finished and recorded first; its end closes the window.
        m_closeAsked = true;
        Note(_("Closing once this batch has ended..."));
        // The toolkit allows Veto only when CanVeto says so.
        if (event.CanVeto())
            event.Veto();
        return;
    }
    FinishClose();
}

// The one way out, taken at once by OnClose or later by OnBatchEnded.
void StationFrame::FinishClose()
{
    m_adapterTimer.Stop();
    // After a signal the window's place is not stored; the one from the last ordinary close stays.
    if (!m_bySignal)
    {
        StationPlace place;
        place.maximized = IsMaximized();
        place.rect = IsMaximized() ? GetRect() : wxRect(GetPosition(), GetSize());
        StoreStationPlace(place);
    }
    // Told before Destroy: the application drops its pointer to the frame in this call, so that a
    // later signal is not sent to a window being deleted.
    if (m_exitStatus)
        m_exitStatus(m_status);
    // Deletes the frame only after the pending events, so the handler that led here can still
    // return through it.
    Destroy();
}
