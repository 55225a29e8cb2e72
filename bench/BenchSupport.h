#pragma once

// What the Program benches on Linux and Windows share: a run that meets a toolkit assert or a
// box is a failed run, reported and dismissed instead of waited on; and the median.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

// Set when a run went wrong; the bench then exits 1.
inline bool g_failed = false;

inline void ReportAssert(const wxString& file, int line, const wxString&, const wxString& cond,
                         const wxString& msg)
{
    std::fprintf(stderr, "toolkit assert at %s:%d: %s %s\n", file.utf8_string().c_str(), line,
                 cond.utf8_string().c_str(), msg.utf8_string().c_str());
    g_failed = true;
}

// A box means the operation failed; dismiss it rather than wait for a click that never comes.
class RefuseBoxes : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            text += ": " + box->GetMessage();
        std::fprintf(stderr, "unexpected box: %s\n", text.utf8_string().c_str());
        g_failed = true;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
