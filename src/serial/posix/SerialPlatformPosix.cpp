// The serial link's platform layer on Linux and other POSIX systems: termios, poll, ioctl.

#include "SerialPlatformPosix.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/Deadline.h"
#include "common/ErrnoWords.h"
#include "serial/SerialPlatform.h"

namespace serial_platform::posix
{
namespace
{
// The flags that MakeLineSettings decides, word by word.
constexpr tcflag_t kInputFlags = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                 IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8;
constexpr tcflag_t kOutputFlags = OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL | OFDEL |
                                  NLDLY | CRDLY | TABDLY | BSDLY | VTDLY | FFDLY;
constexpr tcflag_t kLocalFlags = ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                                 ECHOPRT | ECHOKE | NOFLSH | TOSTOP | FLUSHO | PENDIN | IEXTEN;
constexpr tcflag_t kControlFlags = CBAUD | CSIZE | CSTOPB | CREAD | PARENB | PARODD | HUPCL |
                                   CLOCAL | CMSPAR | CRTSCTS;
} // namespace

bool BaudConstant(std::int32_t baudRate, speed_t& speed)
{
    struct Rate
    {
        std::int32_t baud;
        speed_t constant;
    };
    static constexpr Rate kRates[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Rate& rate : kRates)
    {
        if (rate.baud == baudRate)
        {
            speed = rate.constant;
            return true;
        }
    }
    return false;
}

bool MakeLineSettings(struct termios& settings, std::int32_t baudRate, std::int32_t dataBits,
                      std::int32_t parity, std::int32_t stopBits)
{
    speed_t speed;
    if (!BaudConstant(baudRate, speed))
        return false;

    tcflag_t size;
    switch (dataBits)
    {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }

    tcflag_t parityFlags;
    switch (parity)
    {
    case 0: parityFlags = 0; break;                        // none
    case 1: parityFlags = PARENB | PARODD; break;          // odd
    case 2: parityFlags = PARENB; break;                   // even
    case 3: parityFlags = PARENB | CMSPAR | PARODD; break; // mark
    case 4: parityFlags = PARENB | CMSPAR; break;          // space
    default: return false;
    }

    tcflag_t stopFlags;
    switch (stopBits)
    {
    case 0: stopFlags = 0; break;      // one
    case 2: stopFlags = CSTOPB; break; // two
    default: return false;             // 1 (one and a half) has no termios setting
    }

    struct termios changed = settings;
    // Raw: every byte value passes unchanged both ways; no software flow control.
    changed.c_iflag &= ~kInputFlags;
    changed.c_oflag &= ~kOutputFlags;
    changed.c_lflag &= ~kLocalFlags;
    // No hardware flow control; the line's shape from the arguments; modem status ignored,
    // receiver on; DTR and RTS dropped at the last close.
    changed.c_cflag &= ~kControlFlags;
    changed.c_cflag |= size | parityFlags | stopFlags | CLOCAL | CREAD | HUPCL;
    // A read returns what is waiting at once; the waiting is done with poll.
    changed.c_cc[VMIN] = 0;
    changed.c_cc[VTIME] = 0;
    if (cfsetispeed(&changed, speed) != 0 || cfsetospeed(&changed, speed) != 0)
        return false;

    settings = changed;
    return true;
}

bool SameLineSettings(const struct termios& wanted, const struct termios& actual)
{
    return (wanted.c_iflag & kInputFlags) == (actual.c_iflag & kInputFlags) &&
           (wanted.c_oflag & kOutputFlags) == (actual.c_oflag & kOutputFlags) &&
           (wanted.c_lflag & kLocalFlags) == (actual.c_lflag & kLocalFlags) &&
           (wanted.c_cflag & kControlFlags) == (actual.c_cflag & kControlFlags) &&
           wanted.c_cc[VMIN] == actual.c_cc[VMIN] && wanted.c_cc[VTIME] == actual.c_cc[VTIME] &&
           cfgetispeed(&wanted) == cfgetispeed(&actual) &&
           cfgetospeed(&wanted) == cfgetospeed(&actual);
}
} // namespace serial_platform::posix

namespace serial_platform
{
namespace
{
// Why the last call failed, for LastSystemError; per thread, as errno is.
thread_local std::string t_lastError;
thread_local int t_lastErrorCode = 0;

// Keeps the system's text for the error; false, for the caller to return. In the C locale's
// words whatever the program's language: they go into records, which scripts read.
bool Failed(int error)
{
    t_lastError = ErrnoWords(error, TextLanguage::English);
    t_lastErrorCode = error;
    return false;
}

// For a failure the system has no error number for.
bool Failed(const char* reason)
{
    t_lastError = reason;
    t_lastErrorCode = 0;
    return false;
}

const char* const kSettingsNotTaken = "the port does not support these line settings";
const char* const kWriteTimedOut = "the write timed out";

// Waits for the events on the descriptor until the deadline; resumes after signals. The
// revents, or 0 when the time ran out, or -1 on an error of poll itself.
int PollUntil(int fd, short events, const Deadline& deadline)
{
    for (;;)
    {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, deadline.LeftMs());
        if (ready > 0)
            return entry.revents;
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready == 0 && deadline.Passed())
            return 0;
        // A signal, or poll woke a little early: wait for the rest.
    }
}
} // namespace

PortHandle OpenPort(const std::string& path)
{
    // Non-blocking: a port without carrier must not hang the open; the waits use poll.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        Failed(errno);
        return kInvalidPortHandle;
    }

    // Exclusive use, like the Windows open without sharing: the advisory lock against other
    // programs that lock (EWOULDBLOCK when held)...
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // A held lock is reported as the kernel's exclusive mode reports a held port: busy.
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        Failed(error);
        return kInvalidPortHandle;
    }
    // ...and the kernel's exclusive mode against every later open but root's. A node that is
    // not a terminal has no such mode (ENOTTY); reading its settings fails next.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)
    {
        const int error = errno;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        Failed(error);
        return kInvalidPortHandle;
    }
    return fd;
}

bool ReadLineSettings(PortHandle handle, LineSettings& settings)
{
    return ::tcgetattr(handle, &settings) == 0 || Failed(errno);
}

bool SelectPortEvents(PortHandle)
{
    // No per-port event mask here, and nothing in the system waits for port events.
    return true;
}

bool ApplyLineSettings(PortHandle handle, LineSettings& settings, std::int32_t baudRate,
                       std::int32_t dataBits, std::int32_t parity, std::int32_t stopBits)
{
    if (!posix::MakeLineSettings(settings, baudRate, dataBits, parity, stopBits))
        return Failed(kSettingsNotTaken);
    if (::tcsetattr(handle, TCSANOW, &settings) != 0)
        return Failed(errno);

    // tcsetattr reports success when any one change applied: read back and compare.
    struct termios applied;
    if (::tcgetattr(handle, &applied) != 0)
        return Failed(errno);
    if (!posix::SameLineSettings(settings, applied))
        return Failed(kSettingsNotTaken);

    // DTR and RTS on. A line without modem lines (a pseudo-terminal) does not support the
    // request at all; that is not a failure.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(handle, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return Failed(errno);
    return true;
}

bool ApplyTimeouts(PortHandle handle, const PortTimeouts&)
{
    // Nothing to hand to the port: ReadBytes and WriteByte apply the record on each call.
    // What can fail is the port itself.
    return ::fcntl(handle, F_GETFL) != -1 || Failed(errno);
}

bool WriteByte(PortHandle handle, unsigned char byte, const PortTimeouts& timeouts)
{
    // A one-byte write may last the multiplier plus the constant (1000 + 3000 ms); both 0
    // means no time-out. Running out of time is a failed write.
    const std::uint64_t limitMs = std::uint64_t{timeouts.writeTotalTimeoutMultiplier} +
                                  timeouts.writeTotalTimeoutConstant;
    const Deadline deadline = limitMs == 0 ? Deadline::Never()
                                           : Deadline::After(std::chrono::milliseconds(limitMs));
    for (;;)
    {
        const int revents = PollUntil(handle, POLLOUT, deadline);
        if (revents < 0)
            return Failed(errno);
        if (revents == 0)
            return Failed(kWriteTimedOut);
        if (revents & POLLNVAL)
            return Failed(EBADF);
        // POLLERR or POLLHUP: the write below reports the fault (EIO).
        const ssize_t written = ::write(handle, &byte, 1);
        if (written == 1)
            return true;
        if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return Failed(errno);
        if (deadline.Passed())
            return Failed(kWriteTimedOut);
    }
}

bool ReadBytes(PortHandle handle, unsigned char* destination, std::uint32_t length,
               std::uint32_t& bytesRead, const PortTimeouts& timeouts)
{
    // The link's record (interval and multiplier all bits set, the read time-out as the
    // constant): what is waiting comes back at once, else the first byte is awaited up to
    // the constant; the time running out is a successful read of nothing.
    bytesRead = 0;
    if (length == 0)
        return true;

    const Deadline deadline =
        Deadline::After(std::chrono::milliseconds(timeouts.readTotalTimeoutConstant));
    const int revents = PollUntil(handle, POLLIN, deadline);
    if (revents < 0)
        return Failed(errno);
    if (revents & POLLNVAL)
        return Failed(EBADF);
    if (revents == 0)
        return true;

    for (;;)
    {
        const ssize_t got = ::read(handle, destination, length);
        if (got > 0)
        {
            bytesRead = static_cast<std::uint32_t>(got);
            return true;
        }
        if (got == 0)
            return Failed(EIO); // hung up
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK || Failed(errno);
    }
}

void ClosePort(PortHandle handle)
{
    if (handle == kInvalidPortHandle)
        return;
    // Leave exclusive mode first: on a pseudo-terminal it would outlive this descriptor while
    // the master is open and refuse the next open.
    ::ioctl(handle, TIOCNXCL);
    ::flock(handle, LOCK_UN);
    ::close(handle);
}

void SleepMilliseconds(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    // A signal resumes the sleep for what is left, so the pause is never shorter than asked.
    const Deadline deadline = Deadline::After(std::chrono::milliseconds(milliseconds));
    while (!deadline.Passed())
    {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.Left());
        const timespec pause{static_cast<time_t>(left.count() / 1000000000LL),
                             static_cast<long>(left.count() % 1000000000LL)};
        ::nanosleep(&pause, nullptr);
    }
}

std::string LastSystemError()
{
    return t_lastError;
}

int LastSystemErrorCode()
{
    return t_lastErrorCode;
}
} // namespace serial_platform
