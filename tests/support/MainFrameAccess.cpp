/*
 * Builds and shows the main window, waits until it is on screen, and later destroys it only if the
 * weak reference still finds it.
 */
#include "support/MainFrameAccess.h"

#include <wx/app.h>

#include "support/GuiTest.h"

FrameUnderTest::FrameUnderTest()
    : m_frame(new MainFrame("Tarvex - Accelerometer", wxDefaultPosition, wxSize(300, 300))),
      m_ref(m_frame)
{
    m_frame->Show(true);
    wxTheApp->SetTopWindow(m_frame);
    WaitFor([this] { return m_frame->IsShownOnScreen(); });
    PumpEvents();
}

FrameUnderTest::~FrameUnderTest()
{
    if (m_ref)
        m_ref->Destroy();
    PumpEvents();
}
