/*
 * Runs programs under Wine for tests, gives them serial ports backed by pseudo-terminals, and
 * sends them key presses through X. TakeOwnSession has to come before a ComPortOnPty is built,
 * because a terminal can become the controlling one just for a session leader. A ChildProcess is
 * read through ReadLine or ReadLines and then ended through Wait; both notice the program's exit
 * through Reap, which also copies its log to standard error. Time limits are passed as absolute
 * deadlines, so several calls can share one.
 */
#include "wine/WineHarness.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Reads errno, so call it straight after the failed call, before a clean-up call can overwrite the
// value.
std::runtime_error SystemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Clamped at 0 because poll takes a negative time-out as "wait forever". Parts of a millisecond
// are dropped: 0.9 ms left gives 0.
int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}
} // namespace

void TakeOwnSession()
{
    // A session leader gets SIGHUP when its controlling terminal hangs up, which would end the
    // tests as soon as a port's master side is closed.
    std::signal(SIGHUP, SIG_IGN);
    if (getsid(0) == getpid() || setsid() >= 0)
        return;

    // A process-group leader (started from an interactive shell) cannot start a session: a
    // child does, and this process only passes on its result.
    const pid_t parent = getpid();
    // The child returns to the caller and runs the rest of the program, while the parent stays
    // below until it exits. Call this before starting threads: fork carries over the calling
    // thread alone.
    const pid_t child = fork();
    if (child < 0)
        throw SystemError("fork");
    if (child == 0)
    {
        // The signal is not sent for a parent that died before prctl ran, so the parent's pid is
        // compared afterwards to close that gap.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent || setsid() < 0)
            _exit(1);
        return;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // An exit status is passed on unchanged; death by a signal becomes 1.
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

std::string WineSessionMissing()
{
    const char* session = std::getenv("TARVEX_WINE_SESSION");
    const char* prefix = std::getenv("WINEPREFIX");
    const char* display = std::getenv("DISPLAY");
    struct stat info;
    if (!session || std::string(session) != "1" || !prefix || !*prefix || !display || !*display)
        return "needs the Wine session of tests/windows/wine-session.sh (WINEPREFIX, DISPLAY); "
               "run it through make test-windows";
    if (stat((std::string(prefix) + "/dosdevices").c_str(), &info) != 0)
        return std::string("the Wine prefix ") + prefix + " has no dosdevices";
    return {};
}

// ---- ChildProcess ---------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int flags)
{
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the started program. The copies dup2 makes on
    // descriptors 0 to 2 do not inherit the flag, so those three stay open across exec.
    if ((flags & kCaptureOutput) && pipe2(output, O_CLOEXEC) != 0)
        throw SystemError("pipe2");
    if ((flags & kWithInput) && pipe2(input, O_CLOEXEC) != 0)
        throw SystemError("pipe2");

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // Wine starts its services (services.exe, winedevice.exe, explorer.exe, ...) from the first
    // program that needs them, and they live on with that program's descriptors until the
    // session ends. Given ours, they would hold the test runner's output open, and it would wait
    // for them to its time-out. So what is not captured goes to a memory file, copied to our
    // standard error when the program has ended.
    m_log = memfd_create("wine-output", MFD_CLOEXEC);
    if (m_log < 0)
        throw SystemError("memfd_create");

    m_pid = fork();
    if (m_pid < 0)
        throw SystemError("fork");
    if (m_pid == 0)
    {
        if (flags & kWithInput)
            dup2(input[0], STDIN_FILENO);
        else
        {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
        }
        dup2((flags & kCaptureOutput) ? output[1] : m_log, STDOUT_FILENO);
        // Where standard output also goes to the log, both descriptors share one file offset, so
        // their texts follow each other instead of overwriting.
        dup2(m_log, STDERR_FILENO);
        execvp(args[0], args.data());
        // Reached when exec fails; Wait then reports 127, as a shell does for a command not found.
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    if (flags & kCaptureOutput)
    {
        // While we held this end open, read would never report the end of the output.
        close(output[1]);
        m_output = output[0];
        // ReadLine reads even after poll timed out, and must get EAGAIN there instead of blocking.
        // The program's write end is a separate open file, so its writes still block normally.
        fcntl(m_output, F_SETFL, fcntl(m_output, F_GETFL) | O_NONBLOCK);
    }
    else
        m_outputEnded = true;
    if (flags & kWithInput)
    {
        close(input[0]);
        m_input = input[1];
    }
}

// A reaped pid may already belong to another process, so the kill is limited to a child not yet
// reaped. Reaping here also copies the log, so m_log is closed last.
ChildProcess::~ChildProcess()
{
    if (!m_reaped)
    {
        kill(m_pid, SIGKILL);
        Reap(true);
    }
    if (m_output >= 0)
        close(m_output);
    if (m_input >= 0)
        close(m_input);
    close(m_log);
}

// With block false, waitpid returns 0 for a running child and nothing changes. The status is
// stored and the log copied once, on the call that collects the child; later calls return at once.
void ChildProcess::Reap(bool block)
{
    if (m_reaped)
        return;
    int status = 0;
    pid_t done;
    do
        done = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == m_pid)
    {
        m_reaped = true;
        m_status = status;
        CopyLog();
    }
}

void ChildProcess::CopyLog()
{
    char buffer[4096];
    ssize_t got;
    // pread leaves the file offset alone. That offset is shared with the program and whatever it
    // started, so moving it would change where their next output lands.
    while ((got = pread(m_log, buffer, sizeof buffer, m_logCopied)) > 0)
    {
        m_logCopied += got;
        if (write(STDERR_FILENO, buffer, static_cast<std::size_t>(got)) != got)
            break;
    }
}

bool ChildProcess::Exited()
{
    Reap(false);
    return m_reaped;
}

// Returns an empty result both at the end of the output and at the deadline. Text without a line
// end stays in m_pending after a deadline, so a later call can complete it. Output "ab\r\ncd"
// gives "ab", then "cd" once the output has ended. Lines already buffered are returned even when
// the deadline has passed.
std::optional<std::string> ChildProcess::ReadLine(Clock::time_point deadline)
{
    for (;;)
    {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (m_outputEnded)
        {
            if (m_pending.empty())
                return std::nullopt;
            std::string rest;
            rest.swap(m_pending);
            return rest;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;

        // Short polls, so that a program that has ended is noticed even when something it
        // started still holds the other end of the pipe.
        const bool exited = Exited();
        pollfd fd = {m_output, POLLIN, 0};
        poll(&fd, 1, exited ? 0 : std::min(50, MillisecondsUntil(deadline)));
        char buffer[4096];
        // The exit was checked before this read, so EAGAIN from an exited program means that
        // everything it wrote has been taken. Without that order, a last line written between the
        // two steps could be lost.
        const ssize_t got = read(m_output, buffer, sizeof buffer);
        if (got > 0)
            m_pending.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || (exited && errno == EAGAIN))
            m_outputEnded = true;
    }
}

std::vector<std::string> ChildProcess::ReadLines(Clock::time_point deadline)
{
    std::vector<std::string> lines;
    while (std::optional<std::string> line = ReadLine(deadline))
        lines.push_back(*line);
    return lines;
}

// Needs a program started with kWithInput; otherwise m_input is negative and this throws. A
// partial write counts as a failure too.
void ChildProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (m_input < 0 ||
        write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the program's input");
}

// Checks for an exit every 20 ms, and at least once even if the deadline has passed. A program
// still running then is killed and reaped. The result is empty for that case and for death by a
// signal, so a value always means a normal exit.
std::optional<int> ChildProcess::Wait(Clock::time_point deadline)
{
    while (!Exited() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!m_reaped)
    {
        kill(m_pid, SIGKILL);
        Reap(true);
        return std::nullopt;
    }
    if (!WIFEXITED(m_status))
        return std::nullopt;
    return WEXITSTATUS(m_status);
}

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::seconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    ChildProcess command(argv);
    CommandResult result;
    // Reading comes before waiting: a program whose captured output fills the pipe blocks until
    // someone reads. Both share the deadline, so with a limit of 10 s, 8 s of reading leave 2 s
    // for the exit.
    result.lines = command.ReadLines(deadline);
    result.status = command.Wait(deadline);
    return result;
}

// ---- ComPortOnPty ---------------------------------------------------------------------------

std::string DosDeviceLink(const std::string& portName)
{
    // File names are case-sensitive here, so "COM5" becomes "com5" under dosdevices.
    std::string name = portName;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char* prefix = std::getenv("WINEPREFIX");
    return std::string(prefix ? prefix : "") + "/dosdevices/" + name;
}

// Takes the terminal first and changes the prefix afterwards, so a failure to get the terminal
// leaves the existing link as it was. A constructor that throws does not run the destructor, hence
// the explicit closes.
ComPortOnPty::ComPortOnPty(const std::string& portName) : m_link(DosDeviceLink(portName))
{
    const std::string& slave = m_device.SlavePath();
    m_terminal = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_terminal < 0)
        throw SystemError("open " + slave);
    // A session has one controlling terminal: a second port's is given to a child of ours that
    // leads a session of its own for as long as the port lives.
    if (ioctl(m_terminal, TIOCSCTTY, 0) != 0 && !(errno == EPERM && HoldInChild()))
    {
        close(m_terminal);
        throw SystemError("TIOCSCTTY on " + slave + " (is this process a session leader?)");
    }

    char target[4096];
    const ssize_t length = readlink(m_link.c_str(), target, sizeof target - 1);
    // readlink adds no terminating zero, so the length is used. Without an old link it returns -1,
    // m_previousTarget stays empty, and the destructor restores nothing.
    if (length > 0)
        m_previousTarget.assign(target, static_cast<std::size_t>(length));
    // symlink refuses a name that already exists.
    unlink(m_link.c_str());
    if (symlink(slave.c_str(), m_link.c_str()) != 0)
    {
        // Built before close, which may change errno.
        const std::runtime_error error = SystemError("symlink " + m_link);
        close(m_terminal);
        throw error;
    }
}

// The child inherits m_terminal, makes it the controlling terminal of its new session and reports
// one byte: 1 for success, 0 for failure. It then sleeps until killed, since the terminal stays
// tied to that session while its leader lives.
bool ComPortOnPty::HoldInChild()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    m_holder = fork();
    if (m_holder == 0)
    {
        // Only what is safe after a fork in a process with threads.
        std::signal(SIGHUP, SIG_IGN);
        const char taken = setsid() >= 0 && ioctl(m_terminal, TIOCSCTTY, 0) == 0 ? 1 : 0;
        (void)!write(ready[1], &taken, 1);
        for (;;)
            pause();
    }
    // With our write end closed, a child that dies before reporting makes the read return 0
    // instead of hanging.
    close(ready[1]);
    char taken = 0;
    const bool held = m_holder > 0 && read(ready[0], &taken, 1) == 1 && taken == 1;
    close(ready[0]);
    if (!held && m_holder > 0)
    {
        kill(m_holder, SIGKILL);
        waitpid(m_holder, nullptr, 0);
        m_holder = -1;
    }
    return held;
}

ComPortOnPty::~ComPortOnPty()
{
    if (m_holder > 0)
    {
        kill(m_holder, SIGKILL);
        waitpid(m_holder, nullptr, 0);
    }
    // Our link has to go first so that the old target can take its name again.
    unlink(m_link.c_str());
    if (!m_previousTarget.empty() && symlink(m_previousTarget.c_str(), m_link.c_str()) != 0)
        std::perror(("restoring " + m_link).c_str());
    // Gone already if the master was closed (a hang-up ends the terminal's session).
    ioctl(m_terminal, TIOCNOTTY);
    close(m_terminal);
}

// ---- Keyboard -------------------------------------------------------------------------------

namespace
{
using FakeKeyEvent = int (*)(Display*, unsigned int, Bool, unsigned long);
} // namespace

// A missing library or display does not throw; the matching member just stays null. XTest is
// looked up at run time, so the tests need not link against it.
Keyboard::Keyboard()
{
    m_library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_library)
        m_fakeKey = dlsym(m_library, "XTestFakeKeyEvent");
    m_display = XOpenDisplay(nullptr);
}

Keyboard::~Keyboard()
{
    // The display is closed before the library is unloaded, because libXtst can leave a close hook
    // on the display that XCloseDisplay calls.
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
    if (m_library)
        dlclose(m_library);
}

// Needs both the display and the XTest function to have been found. Press("c", "Control_L") sends
// Control down, c down, c up, Control up. The time returned is taken between c down and c up.
Clock::time_point Keyboard::Press(const char* keyName, const char* heldKeyName)
{
    Display* display = static_cast<Display*>(m_display);
    const auto fakeKey = reinterpret_cast<FakeKeyEvent>(m_fakeKey);
    const unsigned int code = XKeysymToKeycode(display, XStringToKeysym(keyName));
    const unsigned int held =
        heldKeyName ? XKeysymToKeycode(display, XStringToKeysym(heldKeyName)) : 0;
    // XKeysymToKeycode gives 0 for a key missing from the keyboard map, so such a held key is left
    // out, as if none had been asked for.
    if (held != 0)
        fakeKey(display, held, True, 0);
    fakeKey(display, code, True, 0);
    // Waits until the server has handled the press. Without it the events could still sit in
    // Xlib's buffer, and the time would be too early.
    XSync(display, False);
    const Clock::time_point pressed = Clock::now();
    fakeKey(display, code, False, 0);
    if (held != 0)
        fakeKey(display, held, False, 0);
    XSync(display, False);
    return pressed;
}
