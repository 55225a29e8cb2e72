#pragma once

// A pseudo-terminal that plays the device at the other end of the serial link.
//
//   PtyDevice device;                          // openpty; throws std::runtime_error on failure
//   link.Open(device.SlavePath(), 1200, 8, 0, 0);
//   link.Write(bytes, &count);
//   device.WaitForReceived(5);                 // the master has read 5 bytes
//   device.ReceivedBytes();                    // {0x40, 0xF2, 0x00, 0xFA, 0x01}
//   device.Received()[i].time;                 // when the master read byte i (steady_clock)
//
// The master side runs in a background thread from construction to destruction: it reads
// every byte the link writes and records it with the steady_clock time at which it was read
// (one read per wake-up, so bytes sent one at a time get their own times; the recording
// latency is that of a thread woken by poll, typically tens of microseconds). It also writes
// what Send queues, so a Send never blocks the test, however much the link has yet to read.
//
// The fixture keeps a descriptor of the slave open itself (never read), so the slave keeps its
// settings and the master sees no hang-up between the link's Close and the next Open. A test
// that runs a program in another process releases it (ReleaseSlave): a real port is held by
// nobody between two programs, and a program refuses a port that another process has open.
//
// Unplugging: UnplugAfter(k) makes the thread close the master as soon as k bytes in total
// have been received (it never reads beyond the k-th byte); Unplug() closes it now. After
// that the slave is hung up: the link's writes fail (EIO) and its reads bring nothing. The
// unplug waits for the thread to be woken; UnpluggedLate tells a run in which it came too late,
// and RunUntilUnpluggedInTime repeats such a run.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <termios.h>

class PtyDevice
{
public:
    using Clock = std::chrono::steady_clock;

    struct Byte
    {
        unsigned char value;
        Clock::time_point time; // when the master read it
    };

    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The path that the link opens, such as /dev/pts/7.
    const std::string& SlavePath() const { return m_slavePath; }

    // What the master has read so far, in order.
    std::vector<Byte> Received() const;
    std::vector<unsigned char> ReceivedBytes() const;
    std::size_t ReceivedCount() const;

    // Waits until at least count bytes have been received; false when the time ran out.
    bool WaitForReceived(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Queues bytes for the master to write to the link; returns at once.
    void Send(const std::vector<unsigned char>& bytes);
    // Waits until everything sent has been written into the pseudo-terminal (not necessarily
    // read by the link yet); false when the time ran out.
    bool WaitUntilSent(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // The slave's line settings, read on the master side (Linux applies the master's termios
    // requests to the slave). SetLineSettings lets a test play the port's previous user.
    // Both throw std::runtime_error after an unplug.
    struct termios LineSettings() const;
    void SetLineSettings(const struct termios& settings);
    // The line's output and input speeds in bits per second, as the kernel keeps them, however
    // they were set: a B constant, or a number (BOTHER, which cfgetospeed cannot read).
    std::pair<unsigned, unsigned> LineSpeeds() const;

    // Closes the fixture's own descriptor of the slave; StopReadingAndFill needs it and throws
    // std::runtime_error afterwards.
    void ReleaseSlave();

    // Whether the slave is in exclusive mode (TIOCEXCL), as the link's Open leaves it and its
    // Close must undo.
    bool IsExclusive() const;

    // Stops reading for good and fills the line until the slave takes no more: a device that
    // never reads, so that the link's next write runs into its time-out.
    void StopReadingAndFill();

    // Closes the master once count bytes in total have been received (at once if they have).
    void UnplugAfter(std::size_t count);
    // Closes the master now.
    void Unplug();
    bool IsUnplugged() const;
    // Whether the link had already written past the byte after which the master was to close:
    // the fixture's thread, woken by that byte, ran too late on a busy machine, and the run
    // shows nothing about the link. Waits (boundedly) for the unplug that was asked for.
    bool UnpluggedLate() const;

private:
    void Run();
    void Wake() const;
    void CloseMasterLocked();

    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::string m_slavePath;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Byte> m_received;
    std::vector<unsigned char> m_toSend;
    std::size_t m_unplugAfter = static_cast<std::size_t>(-1);
    bool m_unplugged = false;
    bool m_unpluggedLate = false;
    bool m_reading = true;
    bool m_stopping = false;
    std::thread m_thread;
};

// Whether another program could take the port at path now: open it and lock it, then let go.
bool PortIsFree(const std::string& path);

// Runs a case whose device unplugs itself (UnplugAfter, Unplug) up to runs times while the
// run returns true, that is while the device unplugged late; only the last run's failures count,
// and a late unplug on every run is a failure of its own.
void RunUntilUnpluggedInTime(int runs, const std::function<bool()>& run);
