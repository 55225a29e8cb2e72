#include "support/GuiTest.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "support/TempDir.h"

int TestModalHook::Enter(wxDialog* dialog)
{
    const int result = wxTestingModalHook::Enter(dialog);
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
    return wxID_OK;
}

void PumpEvents()
{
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

namespace
{
// The settings homes this process made, removed again by RemoveFreshConfigHomes or, at the
// latest, when the process ends; never by a forked child, whose parent still uses them.
class FreshHomes
{
public:
    ~FreshHomes() { RemoveAll(); }
    void Add(const std::string& dir) { m_dirs.push_back(dir); }
    void RemoveAll()
    {
        if (::getpid() != m_owner)
            return;
        for (const std::string& dir : m_dirs)
            RemoveTree(dir);
        m_dirs.clear();
    }

private:
    pid_t m_owner = ::getpid();
    std::vector<std::string> m_dirs;
};

FreshHomes& Homes()
{
    static FreshHomes homes;
    return homes;
}
} // namespace

std::string UseFreshConfigHome()
{
    char pattern[] = "/tmp/tarvex-config-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
    {
        ADD_FAILURE() << "cannot make a settings home";
        return {};
    }
    Homes().Add(dir);
    setenv("XDG_CONFIG_HOME", dir, 1);
    return dir;
}

void RemoveFreshConfigHomes()
{
    Homes().RemoveAll();
}
