// The handler only writes a byte to a pipe that every event loop watches: the loop wakes at
// once, even with no input, and acts on it between events. A device operation blocks the loop
// until it is over, so the default action, dying mid-write, never happens.

#include "signals/EndOnSignal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/eventfilter.h>
#include <wx/evtloopsrc.h>
#include <wx/modalhook.h>
#include <wx/window.h>

namespace
{
int g_wakeUp[2] = {-1, -1}; // read end, write end

extern "C" void NoteSignal(int signal)
{
    const int saved = errno;
    // The signal's number: each fits a byte.
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_wakeUp[1], &byte, 1);
    errno = saved;
}

// A box waiting for OK, or the port list while it is open, runs on top of the window: closing
// the window under it is no good, so the end waits until it is answered.
class EndOnSignal : public wxModalDialogHook, public wxEventFilter, public wxEventLoopSourceHandler
{
public:
    static void Install(EndOnSignalCall end)
    {
        // Never destroyed: the toolkit holds on to it until the process ends (a filter still
        // listed when destroyed is an assertion).
        s_hook = new EndOnSignal;
        s_hook->m_end = std::move(end);
        s_hook->Register();
        wxEvtHandler::AddFilter(s_hook);
        // Kept, as the hook is, for as long as the process runs.
        if (::pipe2(g_wakeUp, O_CLOEXEC | O_NONBLOCK) == 0)
            s_source = wxEventLoopBase::AddSourceForFD(g_wakeUp[0], s_hook, wxEVENT_SOURCE_INPUT);
        const bool piped = s_source != nullptr;
        for (const int signal : {SIGTERM, SIGHUP})
        {
            // One that the program was started ignoring (nohup) stays ignored.
            struct sigaction current
            {
            };
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                continue;
            if (!piped)
            {
                // No descriptor to be had: the toolkit notes the signal, and the end comes with
                // the next event. Never mid-write all the same.
                wxTheApp->SetSignalHandler(signal,
                                           [](int number)
                                           {
                                               s_hook->Note(number);
                                               s_hook->Asked();
                                           });
                continue;
            }
            struct sigaction note
            {
            };
            note.sa_handler = &NoteSignal;
            sigemptyset(&note.sa_mask);
            note.sa_flags = SA_RESTART;
            sigaction(signal, &note, nullptr);
        }
    }

protected:
    int Enter(wxDialog*) override
    {
        ++m_openBoxes;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        --m_openBoxes;
        EndLaterIfAsked();
    }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_COMBOBOX_DROPDOWN)
            m_listOpen = true;
        else if (type == wxEVT_COMBOBOX_CLOSEUP)
        {
            m_listOpen = false;
            EndLaterIfAsked();
        }
        return Event_Skip;
    }

    void OnReadWaiting() override
    {
        char bytes[16];
        ssize_t count = 0;
        while ((count = ::read(g_wakeUp[0], bytes, sizeof bytes)) > 0)
            Note(static_cast<unsigned char>(bytes[0]));
        Asked();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

private:
    // The first signal names the end.
    void Note(int signal)
    {
        if (m_status == 0)
            m_status = 128 + signal;
    }
    void Asked()
    {
        m_endAsked = true;
        if (!Covered())
            EndNow();
    }

    bool Covered() const { return m_openBoxes > 0 || m_listOpen; }

    // After the box or list has gone, and only if no other one took its place meanwhile.
    void EndLaterIfAsked()
    {
        if (m_endAsked && !Covered())
            wxTheApp->CallAfter(
                [this]
                {
                    if (!Covered())
                        EndNow();
                });
    }

    void EndNow()
    {
        if (m_end)
        {
            m_end(m_status);
            return;
        }
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Close(true);
        // A closed window is only destroyed, and the loop left, at the next idle time, which
        // only input brings about (the idle handler is re-armed by the toolkit's events).
        wxTheApp->ExitMainLoop();
    }

    static EndOnSignal* s_hook;
    static wxEventLoopSource* s_source;
    int m_openBoxes = 0;
    bool m_listOpen = false;
    bool m_endAsked = false;
    int m_status = 0;
    EndOnSignalCall m_end;
};
EndOnSignal* EndOnSignal::s_hook = nullptr;
wxEventLoopSource* EndOnSignal::s_source = nullptr;
} // namespace

void EndOnSignals(EndOnSignalCall end)
{
    EndOnSignal::Install(std::move(end));
}
