// Drives the serial link on Windows one step per argument and prints what each step gave, for
// tests/wine/WineDriverTest.cpp, which plays the device on the Linux side of a COM port.
//
//   serial_probe.exe STEP...
//     open NAME     Open(kPortPathPrefix + NAME, 1200, 8, 0, 0), as the device operations do
//     delay MS      m_byteDelay = MS
//     write HEX     Write of the bytes (two hex digits each); "write all" sends 00 to FF
//     hold          waits for a line on standard input, the port as it is
//     close         Close()
//
// Output, one line per step and per message box:
//   open true state 1 error none           (error: m_lastError, "none" when null)
//   write false state 2
//   holding
//   close state 0
//   box "CAPTION" "MESSAGE" style 0x805    (answered with OK, so a box never blocks the run)
// A toolkit assert prints "assert ..." and the probe exits 3; a bad step exits 2.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "ports/PortList.h"
#include "serial/rs232.h"
#include "ui/LinkMessageBox.h"

namespace
{
void PrintLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void ReportAssert(const wxString& file, int line, const wxString&, const wxString& cond,
                  const wxString& msg)
{
    PrintLine("assert " + file.utf8_string() + ":" + std::to_string(line) + " " +
              cond.utf8_string() + " " + msg.utf8_string());
    std::exit(3);
}

// Every box is printed and answered with OK, as a user would dismiss it.
class AnswerBoxes : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
        std::string line = "box \"" + dialog->GetTitle().utf8_string() + "\"";
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            char style[32];
            std::snprintf(style, sizeof style, " style 0x%lx",
                          static_cast<unsigned long>(box->GetMessageDialogStyle()));
            line = "box \"" + box->GetCaption().utf8_string() + "\" \"" +
                   box->GetMessage().utf8_string() + "\"" + style;
        }
        PrintLine(line);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

std::string StateText(const rs232& link)
{
    return "state " + std::to_string(static_cast<int>(link.State()));
}

bool ParseBytes(const std::string& hex, std::vector<unsigned char>& bytes)
{
    if (hex == "all")
    {
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<unsigned char>(value));
        return true;
    }
    if (hex.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2)
    {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

int RunSteps(const std::vector<std::string>& steps)
{
    rs232 link;
    // The link's messages in boxes, as the window shows them.
    link.SetReporter(LinkReportBoxes());
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const std::string& step = steps[i];
        const bool hasArgument = i + 1 < steps.size();
        if (step == "open" && hasArgument)
        {
            const bool opened = link.Open(kPortPathPrefix + steps[++i], 1200, 8, 0, 0);
            PrintLine(std::string("open ") + (opened ? "true " : "false ") + StateText(link) +
                      " error " + (link.LastError() ? link.LastError() : "none"));
        }
        else if (step == "delay" && hasArgument)
        {
            link.SetByteDelay(std::atoi(steps[++i].c_str()));
        }
        else if (step == "write" && hasArgument)
        {
            std::vector<unsigned char> bytes;
            if (!ParseBytes(steps[++i], bytes))
            {
                PrintLine("bad bytes: " + steps[i]);
                return 2;
            }
            const std::uint32_t count = static_cast<std::uint32_t>(bytes.size());
            const bool written = link.Write(bytes.data(), &count);
            PrintLine(std::string("write ") + (written ? "true " : "false ") + StateText(link));
        }
        else if (step == "hold")
        {
            PrintLine("holding");
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                PrintLine("no more input");
        }
        else if (step == "close")
        {
            link.Close();
            PrintLine("close " + StateText(link));
        }
        else
        {
            PrintLine("bad step: " + step);
            return 2;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> steps(argv + 1, argv + argc);

    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        PrintLine("cannot start the toolkit");
        return 1;
    }
    wxSetAssertHandler(ReportAssert);
    AnswerBoxes answer;
    answer.Register();

    const int status = RunSteps(steps);

    answer.Unregister();
    wxEntryCleanup();
    return status;
}
