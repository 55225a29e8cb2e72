/*
 * Plays a serial device on the master side of a pseudo-terminal. One background thread, Run, reads
 * and writes the master; other methods change the shared state under m_mutex and then write to a
 * pipe, since a thread asleep in poll would not notice the change. Run announces bytes received,
 * bytes sent and the unplug through m_changed, on which the waiting methods sleep. It drops the
 * mutex only to poll or pause, so it has to look at the state afresh afterwards. An unplug is a
 * byte limit too: Unplug sets it to what has already arrived and leaves the closing to Run.
 */
#include "support/PtyDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
std::runtime_error SystemError(const char* what)
{
    return std::runtime_error(std::string("PtyDevice: ") + what + ": " + std::strerror(errno));
}
} // namespace

PtyDevice::PtyDevice()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw SystemError("openpty");
    m_slavePath = name;
    // Both ends are non-blocking: Run drains the pipe until a read fails, and Wake must not block
    // when the pipe is full.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close(m_master);
        ::close(m_slave);
        throw SystemError("pipe2");
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Started last: Run uses the descriptors at once, and it reads and writes the master while
    // holding the mutex, so the master must be non-blocking by now.
    m_thread = std::thread([this] { Run(); });
}

PtyDevice::~PtyDevice()
{
    {
        // The lock ends before the join, because Run needs the mutex to come back from poll and
        // see the flag.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    Wake();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseMasterLocked();
    if (m_slave >= 0)
        ::close(m_slave);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void PtyDevice::Wake() const
{
    // The value means nothing. If the pipe is full the write fails, but the bytes already in it
    // wake the thread just as well.
    const char one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &one, 1);
}

void PtyDevice::CloseMasterLocked()
{
    // The caller holds m_mutex. A second call does nothing, so the destructor can follow an
    // unplug.
    if (m_master >= 0)
    {
        ::close(m_master);
        m_master = -1;
        m_unplugged = true;
        m_changed.notify_all();
    }
}

void PtyDevice::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping)
    {
        // Tested before each poll, so a limit that has already been reached closes the master
        // without waiting for another byte. The default limit is the largest size_t, which stands
        // for no unplug.
        if (m_master >= 0 && m_received.size() >= m_unplugAfter)
        {
            // A byte waiting beyond the last one to be read was written before the unplug.
            unsigned char beyond = 0;
            m_unpluggedLate = ::read(m_master, &beyond, 1) > 0;
            CloseMasterLocked();
        }

        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {m_master, 0, 0}};
        nfds_t count = 1;
        if (m_master >= 0)
        {
            // POLLOUT is asked for only while something is queued; a terminal with room is always
            // writable, and poll would return again and again.
            fds[1].events = static_cast<short>((m_reading ? POLLIN : 0) |
                                               (m_toSend.empty() ? 0 : POLLOUT));
            count = 2;
        }
        lock.unlock();
        const int ready = ::poll(fds, count, -1);
        // Taken before the mutex, so that waiting for the lock does not delay the recorded time.
        // The bytes of one read share it.
        const auto now = Clock::now();
        lock.lock();
        if (ready < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN)
        {
            char drain[64];
            while (::read(m_wakeRead, drain, sizeof drain) > 0)
            {
            }
        }
        if (count < 2 || m_master < 0)
            continue;

        const short revents = fds[1].revents;
        // m_reading is asked again because StopReadingAndFill may have cleared it during the poll.
        if ((revents & POLLIN) && m_reading)
        {
            // Never past the byte after which the master is to be closed.
            unsigned char buffer[4096];
            std::size_t want = sizeof buffer;
            // With a limit of 5 and 3 bytes received, at most 2 are read now.
            if (m_unplugAfter != static_cast<std::size_t>(-1))
                want = std::min(want, m_unplugAfter - m_received.size());
            const ssize_t got = ::read(m_master, buffer, want);
            for (ssize_t i = 0; i < got; ++i)
                m_received.push_back({buffer[i], now});
            if (got > 0)
                m_changed.notify_all();
        }
        if ((revents & POLLOUT) && !m_toSend.empty())
        {
            const ssize_t put = ::write(m_master, m_toSend.data(), m_toSend.size());
            // The terminal may take only part: of 300 queued bytes with 100 taken, 200 stay for
            // the next POLLOUT.
            if (put > 0)
            {
                m_toSend.erase(m_toSend.begin(), m_toSend.begin() + put);
                m_changed.notify_all();
            }
        }
        if ((revents & (POLLHUP | POLLERR)) && !(revents & POLLIN))
        {
            // No slave open at the moment (only once the fixture has released its own): don't
            // spin.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
    }
}

std::vector<PtyDevice::Byte> PtyDevice::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy made under the lock, since the thread may append at any moment.
    return m_received;
}

std::vector<unsigned char> PtyDevice::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<unsigned char> bytes;
    bytes.reserve(m_received.size());
    for (const Byte& byte : m_received)
        bytes.push_back(byte.value);
    return bytes;
}

std::size_t PtyDevice::ReceivedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

bool PtyDevice::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before sleeping, so bytes that came before the call count and no
    // notification is missed.
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

void PtyDevice::Send(const std::vector<unsigned char>& bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toSend.insert(m_toSend.end(), bytes.begin(), bytes.end());
    }
    Wake();
}

bool PtyDevice::WaitUntilSent(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An unplug ends the wait as well, since nothing more will be written; the queue then decides,
    // and unsent bytes give false without using up the timeout.
    return m_changed.wait_for(lock, timeout, [&] { return m_toSend.empty() || m_unplugged; }) &&
           m_toSend.empty();
}

struct termios PtyDevice::LineSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    struct termios settings;
    if (m_master < 0)
        throw std::runtime_error("PtyDevice: unplugged, no line settings");
    if (::tcgetattr(m_master, &settings) != 0)
        throw SystemError("tcgetattr on the master");
    return settings;
}

void PtyDevice::SetLineSettings(const struct termios& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_master < 0)
        throw std::runtime_error("PtyDevice: unplugged, no line settings");
    if (::tcsetattr(m_master, TCSANOW, &settings) != 0)
        throw SystemError("tcsetattr on the master");
}

std::pair<unsigned, unsigned> PtyDevice::LineSpeeds() const
{
    // The kernel's termios2, declared here since its header clashes with termios.h; the
    // layout of x86 and the common architectures (19 control characters).
    struct KernelTermios2
    {
        tcflag_t iflag, oflag, cflag, lflag;
        cc_t line;
        cc_t cc[19];
        speed_t ispeed, ospeed;
    };
    // Four flags of 4 bytes, 1 + 19 characters and two speeds of 4 bytes: 16 + 20 + 8 = 44. _IOR
    // puts this size into the request number, so another layout would make a different request.
    static_assert(sizeof(KernelTermios2) == 44, "the kernel's termios2 is 44 bytes");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_master < 0)
        throw std::runtime_error("PtyDevice: unplugged, no line settings");
    KernelTermios2 settings{};
    if (::ioctl(m_master, _IOR('T', 0x2A, KernelTermios2), &settings) != 0)
        throw SystemError("TCGETS2 on the master");
    return {settings.ospeed, settings.ispeed};
}

void PtyDevice::ReleaseSlave()
{
    ::close(m_slave);
    // The mark of a released slave: IsExclusive then opens its own descriptor, StopReadingAndFill
    // refuses, and the destructor does not close the old number again.
    m_slave = -1;
}

bool PtyDevice::IsExclusive() const
{
    int slave = m_slave;
    if (slave < 0)
    {
        // Released: asked through a descriptor of its own, which exclusive mode refuses to
        // anyone but root.
        slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave < 0 && errno == EBUSY)
            return true;
        if (slave < 0)
            throw SystemError("opening the released slave");
    }
    int exclusive = 0;
    const int asked = ::ioctl(slave, TIOCGEXCL, &exclusive);
    // Only a descriptor opened here is closed; the fixture's own stays open.
    if (slave != m_slave)
        ::close(slave);
    if (asked != 0)
        throw SystemError("TIOCGEXCL");
    return exclusive != 0;
}

void PtyDevice::StopReadingAndFill()
{
    if (m_slave < 0)
        throw std::runtime_error("PtyDevice: the slave was released");
    {
        // Reading stops before the filling starts, or the thread would empty the line while it is
        // being filled.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reading = false;
    }
    Wake();
    ::fcntl(m_slave, F_SETFL, ::fcntl(m_slave, F_GETFL) | O_NONBLOCK);
    // Full means: no room even after the kernel has moved what it could to the master side.
    const unsigned char fill[256] = {};
    for (;;)
    {
        // Blocks go in while they fit, then single bytes use up what room is left.
        while (::write(m_slave, fill, sizeof fill) > 0 || ::write(m_slave, fill, 1) > 0)
        {
        }
        // No room for 300 ms counts as full; if room appears sooner, the filling goes on.
        pollfd entry{m_slave, POLLOUT, 0};
        if (::poll(&entry, 1, 300) <= 0)
            return;
    }
}

void PtyDevice::UnplugAfter(std::size_t count)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unplugAfter = count;
    }
    Wake();
}

void PtyDevice::Unplug()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // What has arrived becomes the limit, so Run closes the master at its next check. The mutex is
    // let go for that, and an earlier unplug makes the wait below return at once.
    m_unplugAfter = m_received.size();
    lock.unlock();
    Wake();
    lock.lock();
    m_changed.wait(lock, [&] { return m_unplugged; });
}

bool PtyDevice::IsUnplugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unplugged;
}

bool PortIsFree(const std::string& path)
{
    // Exclusive mode can make the open fail and another holder's lock makes flock fail; both mean
    // taken, as does a path that cannot be opened at all. Closing the descriptor gives the lock
    // back.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool PtyDevice::UnpluggedLate() const
{
    // A thread that has not even woken yet is late too: wait for it to unplug, then ask. A link
    // that never wrote the bytes it should have leaves it plugged, and the run's own checks fail.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_unplugged; });
    return m_unpluggedLate;
}

void RunUntilUnpluggedInTime(int runs, const std::function<bool()>& run)
{
    // With runs = 3 and the outcomes late, late, in time, the first two runs' failures are dropped
    // and the third's are reported.
    for (int attempt = 1;; ++attempt)
    {
        testing::TestPartResultArray results;
        bool late = false;
        {
            // Holds back the assertions of this thread only; those made in other threads are
            // reported directly, even from a run that is repeated.
            const testing::ScopedFakeTestPartResultReporter capture(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            late = run();
        }
        if (late && attempt < runs)
            continue;
        // The capture has ended with its block, so failures added here reach the real test, at
        // their original file and line.
        for (int i = 0; i < results.size(); ++i)
        {
            const testing::TestPartResult& result = results.GetTestPartResult(i);
            if (result.failed())
                ADD_FAILURE_AT(result.file_name() ? result.file_name() : "?", result.line_number())
                    << result.message();
        }
        if (late)
            ADD_FAILURE() << "the device unplugged late on each of " << runs << " runs";
        return;
    }
}
