#pragma once

// What the in-process GUI tests share: modal boxes answered through the toolkit's testing
// hook, with any unexpected box or toolkit assert failing the test instead of hanging it.

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/string.h>

class TestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS TestModalHook
#include <wx/testing.h>

#include "support/FreshConfigHome.h"

// The hook behind wxTEST_DIALOG: failures become test failures, and a box that nothing
// expected is dismissed rather than shown.
class TestModalHook : public wxTestingModalHook
{
public:
    TestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;
};

// Expects a wxMessageDialog (wxMessageBox included) with exactly this text, caption and style;
// checkExtended, when given, is handed the box's secondary text.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage>
{
public:
    ExpectMessage(std::string message, std::string caption, long style,
                  std::function<void()> whileShown = {},
                  std::function<void(const std::string&)> checkExtended = {})
        : m_message(std::move(message)), m_caption(std::move(caption)), m_style(style),
          m_whileShown(std::move(whileShown)), m_checkExtended(std::move(checkExtended))
    {
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    std::string m_message;
    std::string m_caption;
    long m_style;
    std::function<void()> m_whileShown;
    std::function<void(const std::string&)> m_checkExtended;
};

// Lets the toolkit handle what is pending (map, paint, deferred deletion).
void PumpEvents();

// Yields until the condition holds or the time is up; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

// What the GUI test main does around each test, one implementation per platform: no settings
// stored when a test starts (on Linux a fresh settings home, on Windows the registry key of the
// test's own Wine prefix emptied), and nothing left of them when it ends. False when the
// settings could not be made fresh.
bool UseFreshSettings();
void RemoveFreshSettings();
