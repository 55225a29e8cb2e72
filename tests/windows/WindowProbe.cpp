// Starts a Windows program and reads its real windows from outside, as a user sees them: the
// texts of the main window's controls, a click on one of its buttons, a message box's texts.
// Plain Win32, so that nothing of the toolkit under test takes part in the reading.
//
//   window_probe.exe PROGRAM STEP...
//     texts        waits for the program's main window, prints its title and its controls' texts
//     click TEXT   clicks the main window's button that reads TEXT (posted: the box it may open
//                  does not hold the probe)
//     box          waits for a message box of the program, prints its title and its controls'
//                  texts, and answers it with OK
//     close        asks the main window to close and waits for the program to end
//
// Output, UTF-8, one line each (line breaks in a text are printed as spaces):
//   window "TITLE"
//   control CLASS "TEXT"       (each control of the main window, in the system's order)
//   clicked "TEXT"
//   box "TITLE"
//   box-control CLASS "TEXT"
//   exit STATUS
// A step that fails prints "error ..." and the probe exits 1; the program is ended if it is
// still running when the probe is done.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A cold Wine start takes seconds on a busy machine; these only bound a run that went wrong.
constexpr DWORD kWindowPatienceMs = 60000;
constexpr DWORD kBoxPatienceMs = 30000;
constexpr DWORD kExitPatienceMs = 30000;
constexpr UINT kAnswerPatienceMs = 5000;
constexpr DWORD kPollMs = 100;

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0],
                            size, nullptr, nullptr);
    return narrow;
}

void PrintLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The window's text as its own thread answers WM_GETTEXT (a control of another process keeps
// its text where only it can read it), on one line.
std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerPatienceMs,
                             &length))
        return L"<no answer>";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                             SMTO_ABORTIFHUNG, kAnswerPatienceMs, &copied))
        return L"<no answer>";
    text.resize(copied);
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n' || c == L'\t')
            c = L' ';
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

bool IsDialogClass(HWND window)
{
    return ClassOf(window) == L"#32770";
}

struct TopLevelSearch
{
    DWORD process;
    bool dialog; // a message box (#32770), or else the main window
    HWND found;
};

BOOL CALLBACK VisitTopLevel(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<TopLevelSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !IsWindowVisible(window) ||
        IsDialogClass(window) != search->dialog || GetWindowTextLengthW(window) == 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A visible top-level window of the process, waited for up to patience.
HWND WaitForTopLevel(DWORD process, bool dialog, DWORD patienceMs)
{
    const ULONGLONG deadline = GetTickCount64() + patienceMs;
    for (;;)
    {
        TopLevelSearch search = {process, dialog, nullptr};
        EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&search));
        if (search.found || GetTickCount64() >= deadline)
            return search.found;
        Sleep(kPollMs);
    }
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context)
{
    reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

std::vector<HWND> ControlsOf(HWND window)
{
    std::vector<HWND> controls;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

void PrintControls(HWND window, const char* kind)
{
    for (HWND control : ControlsOf(window))
        PrintLine(std::string(kind) + " " + Utf8(ClassOf(control)) + " \"" + Utf8(TextOf(control)) +
                  "\"");
}

// The program under test, ended when the probe is done if it has not ended itself.
class Program
{
public:
    explicit Program(const std::wstring& path)
    {
        std::wstring commandLine = L"\"" + path + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &m_info) != 0;
        if (m_started)
            CloseHandle(m_info.hThread);
    }
    ~Program()
    {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_info.hProcess, 1);
        CloseHandle(m_info.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return m_started; }
    DWORD Id() const { return m_info.dwProcessId; }
    HANDLE Handle() const { return m_info.hProcess; }

private:
    PROCESS_INFORMATION m_info = {};
    bool m_started = false;
};

int Fail(const std::string& why)
{
    PrintLine("error " + why);
    return 1;
}

int RunSteps(const Program& program, const std::vector<std::wstring>& steps)
{
    HWND frame = nullptr;
    const auto mainWindow = [&]()
    {
        if (!frame)
            frame = WaitForTopLevel(program.Id(), false, kWindowPatienceMs);
        return frame;
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        const std::wstring& step = steps[i];
        if (step == L"texts")
        {
            if (!mainWindow())
                return Fail("no main window within " + std::to_string(kWindowPatienceMs) + " ms");
            PrintLine("window \"" + Utf8(TextOf(frame)) + "\"");
            PrintControls(frame, "control");
        }
        else if (step == L"click" && i + 1 < steps.size())
        {
            const std::wstring& caption = steps[++i];
            if (!mainWindow())
                return Fail("no main window within " + std::to_string(kWindowPatienceMs) + " ms");
            HWND button = nullptr;
            for (HWND control : ControlsOf(frame))
                if (!button && ClassOf(control) == L"Button" && TextOf(control) == caption)
                    button = control;
            if (!button)
                return Fail("no button \"" + Utf8(caption) + "\"");
            PostMessageW(button, BM_CLICK, 0, 0);
            PrintLine("clicked \"" + Utf8(caption) + "\"");
        }
        else if (step == L"box")
        {
            HWND box = WaitForTopLevel(program.Id(), true, kBoxPatienceMs);
            if (!box)
                return Fail("no message box within " + std::to_string(kBoxPatienceMs) + " ms");
            PrintLine("box \"" + Utf8(TextOf(box)) + "\"");
            PrintControls(box, "box-control");
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            const ULONGLONG deadline = GetTickCount64() + kBoxPatienceMs;
            while (IsWindow(box) && GetTickCount64() < deadline)
                Sleep(kPollMs);
            if (IsWindow(box))
                return Fail("the message box did not close on OK");
        }
        else if (step == L"close")
        {
            if (!mainWindow())
                return Fail("no main window within " + std::to_string(kWindowPatienceMs) + " ms");
            PostMessageW(frame, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(program.Handle(), kExitPatienceMs) != WAIT_OBJECT_0)
                return Fail("the program still runs " + std::to_string(kExitPatienceMs) +
                            " ms after WM_CLOSE");
            DWORD status = 0;
            GetExitCodeProcess(program.Handle(), &status);
            PrintLine("exit " + std::to_string(status));
        }
        else
            return Fail("bad step: " + Utf8(step));
    }
    return 0;
}
} // namespace

int main()
{
    // The arguments in UTF-16: a caption is in the program's language, not the code page's.
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
    {
        std::fputs("usage: window_probe.exe PROGRAM STEP...\n", stderr);
        return 2;
    }
    const std::vector<std::wstring> steps(arguments + 2, arguments + count);
    Program program(arguments[1]);
    LocalFree(arguments);
    if (!program.Started())
        return Fail("cannot start the program (error " + std::to_string(GetLastError()) + ")");
    return RunSteps(program, steps);
}
