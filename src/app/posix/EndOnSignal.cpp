// wx only notes the signal in its handler and acts on it from the event loop, which a device
// operation blocks until it is over: the default action, dying mid-write, never happens.

#include "app/EndOnSignal.h"

#include <csignal>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/window.h>

namespace
{
// A box waiting for OK runs an event loop of its own, where closing the window under it is no
// good: the end waits for the box.
class EndOnSignal : public wxModalDialogHook
{
public:
    static void Install()
    {
        static EndOnSignal hook;
        hook.Register();
        for (const int signal : {SIGTERM, SIGHUP})
        {
            // One that the program was started ignoring (nohup) stays ignored.
            struct sigaction current;
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                wxTheApp->SetSignalHandler(signal, &EndOnSignal::OnSignal);
        }
        s_hook = &hook;
    }

protected:
    int Enter(wxDialog*) override
    {
        ++m_openBoxes;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        if (--m_openBoxes == 0 && m_endAsked)
            wxTheApp->CallAfter([] { s_hook->EndNow(); });
    }

private:
    static void OnSignal(int)
    {
        s_hook->m_endAsked = true;
        if (s_hook->m_openBoxes == 0)
            s_hook->EndNow();
    }

    void EndNow()
    {
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Close(true);
        else
            wxTheApp->ExitMainLoop();
    }

    static EndOnSignal* s_hook;
    int m_openBoxes = 0;
    bool m_endAsked = false;
};

EndOnSignal* EndOnSignal::s_hook = nullptr;
} // namespace

void EndOnSignals()
{
    EndOnSignal::Install();
}
