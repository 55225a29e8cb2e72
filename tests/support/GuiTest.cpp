/*
 * Answers modal boxes for the tests and keeps the toolkit's events moving while a test waits. An
 * expected message box is compared field by field and answered with OK, while an unexpected one is
 * reported and cancelled. The waiting functions need a running wxApp.
 */
#include "support/GuiTest.h"

// Built for Linux and Windows alike; the settings homes are in FreshConfigHome.cpp (Linux).

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/utils.h>

int TestModalHook::Enter(wxDialog* dialog)
{
    const int result = wxTestingModalHook::Enter(dialog);
    // wxID_NONE would tell the toolkit to show the dialog for real, blocking the test.
    return result == wxID_NONE ? wxID_CANCEL : result;
}

void TestModalHook::ReportFailure(const wxString& message)
{
    ADD_FAILURE() << message.utf8_string();
}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const
{
    EXPECT_EQ(m_message, dialog->GetMessage().utf8_string());
    EXPECT_EQ(m_caption, dialog->GetCaption().utf8_string());
    EXPECT_EQ(m_style, dialog->GetMessageDialogStyle())
        << "style of the box \"" << m_message << "\"";
    if (m_whileShown)
        m_whileShown();
    if (m_checkExtended)
        m_checkExtended(dialog->GetExtendedMessage().utf8_string());
    return wxID_OK;
}

void PumpEvents()
{
    // Handling one event may queue another, hence several rounds.
    for (int i = 0; i < 3; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
