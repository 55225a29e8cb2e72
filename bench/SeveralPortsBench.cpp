// tarvex-cli program on 8 and on 32 ports at once beside the same on one port, in rounds that
// interleave the three (every order in turn), each timed from exec to exit by bench_exec_time
// inside run-with-fake-ports.sh's namespace (the same table of 32 ports and the same 32
// pseudo-terminals for all three, so that only the number of --port differs). One thread reads
// every master and stamps each byte on CLOCK_MONOTONIC as it arrives: the gaps between bytes are
// each port's own, as its device sees them.
//   bench_several_ports TARVEX_CLI EXEC_TIME FAKE_PORTS_SCRIPT [ROUNDS]
// Prints a line per run, then "ports N median <ms> cpu <ms> runs <n>" for N = 1, 8, 32 (cpu: the
// program's user and system time), then for each N "gaps N count <n> lowest <ms> port <p>
// position <k> p99max <ms> port <p> p99all <ms> mean <ms> max <ms> lowest by position <ms>..."
// (lowest: the shortest gap of all, its port and which gap of the command it was, 1 for the
// first; p99max: the highest of the ports' 99th percentiles; then the shortest gap at each
// position), and "reader real-time" (or "reader not real-time", when the system refused the
// reading thread its priority); or "ports skipped: <reason>".

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <numeric>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <unistd.h>

#include "ExecMeasure.h"
#include "FakePortTable.h"
#include "support/OutOfProcess.h"
#include "support/TestMain.h"

namespace
{
const std::size_t kMostPorts = 32;
const std::vector<unsigned char> kCommand = {0x40, 0xF2, 0x00, 0xFA, 0x01}; // 12g, 250

double MonotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Arrival
{
    unsigned char value;
    double ms; // CLOCK_MONOTONIC, when the poll that saw it returned
};

// Pseudo-terminals whose masters one thread reads. Its stamps are only as early as it wakes: at
// a real-time priority, where it is allowed one, the load of other work (and of the program's 32
// threads) delays it least. Their slaves are closed: the program must find every port held by
// nobody. A master without an open slave reports a hang-up at every poll, so it is left out of
// the polls for a millisecond at a time; the first byte comes long after the program opened the
// port (it settles for 500 ms first), when it is polled again.
class Masters
{
public:
    explicit Masters(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            int master = -1;
            int slave = -1;
            char name[256] = {};
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            {
                m_error = std::string("openpty: ") + std::strerror(errno);
                return;
            }
            ::close(slave);
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            m_ports.push_back({master, name, {}});
        }
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            m_error = std::string("pipe2: ") + std::strerror(errno);
            return;
        }
        m_thread = std::thread([this] { Run(); });
        sched_param priority{};
        priority.sched_priority = 10;
        m_realTime = ::pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &priority) == 0;
    }
    ~Masters()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        if (m_thread.joinable())
        {
            const char one = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(m_wake[1], &one, 1);
            m_thread.join();
        }
        for (const Port& port : m_ports)
            ::close(port.master);
        for (const int end : m_wake)
            if (end >= 0)
                ::close(end);
    }
    Masters(const Masters&) = delete;
    Masters& operator=(const Masters&) = delete;

    const std::string& SlavePath(std::size_t i) const { return m_ports[i].slave; }
    bool RealTime() const { return m_realTime; }
    // Why the pseudo-terminals could not be had; empty when they are there.
    const std::string& Error() const { return m_error; }

    std::vector<Arrival> Received(std::size_t i) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ports[i].received;
    }

    // Waits until master i has read count bytes in all; false when the time ran out.
    bool WaitForReceived(std::size_t i, std::size_t count) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_ports[i].received.size() >= count; });
    }

private:
    struct Port
    {
        int master;
        std::string slave;
        std::vector<Arrival> received;
    };

    void Run()
    {
        std::vector<bool> hungUp(m_ports.size(), false);
        double lookedAgain = MonotonicMs();
        std::vector<pollfd> fds;
        std::vector<std::size_t> polled;
        for (;;)
        {
            fds.assign(1, pollfd{m_wake[0], POLLIN, 0});
            polled.clear();
            for (std::size_t i = 0; i < m_ports.size(); ++i)
                if (!hungUp[i])
                {
                    fds.push_back({m_ports[i].master, POLLIN, 0});
                    polled.push_back(i);
                }
            const bool anyHungUp = polled.size() < m_ports.size();
            const int ready = ::poll(fds.data(), fds.size(), anyHungUp ? 1 : -1);
            const double now = MonotonicMs();
            if (ready < 0)
                continue; // EINTR
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            bool got = false;
            for (std::size_t k = 0; k < polled.size(); ++k)
            {
                const short revents = fds[k + 1].revents;
                if (revents & POLLIN)
                {
                    Port& port = m_ports[polled[k]];
                    unsigned char buffer[256];
                    const ssize_t count = ::read(port.master, buffer, sizeof buffer);
                    for (ssize_t b = 0; b < count; ++b)
                        port.received.push_back({buffer[b], now});
                    got = got || count > 0;
                    // Nothing to read after all: left out for a while like a hang-up, so that a
                    // thread at real-time priority never spins.
                    if (count <= 0)
                        hungUp[polled[k]] = true;
                }
                else if (revents & (POLLHUP | POLLERR | POLLNVAL))
                    hungUp[polled[k]] = true;
            }
            if (got)
                m_changed.notify_all();
            if (now - lookedAgain >= 1.0)
            {
                std::fill(hungUp.begin(), hungUp.end(), false);
                lookedAgain = now;
            }
        }
    }

    std::vector<Port> m_ports;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_realTime = false;
    std::string m_error;
    std::thread m_thread;
};

// The 99th percentile of sorted values, interpolated between the closest ranks.
double Percentile99(const std::vector<double>& sorted)
{
    if (sorted.empty())
        return 0;
    const double position = 0.99 * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] +
           (sorted[above] - sorted[below]) * (position - static_cast<double>(below));
}

struct Gap
{
    double ms;
    std::size_t position; // 1 for the gap between the first and the second byte
};

// What the runs on one number of ports gave.
struct Figures
{
    std::vector<double> ms;
    std::vector<double> cpuMs;
    std::vector<std::vector<Gap>> gaps; // per port
};

// The line of a number of ports' gaps: see the top of this file.
void PrintGaps(std::size_t count, const std::vector<std::vector<Gap>>& gaps)
{
    std::vector<double> all;
    double p99Max = 0;
    std::size_t p99Port = 0;
    std::vector<double> lowestAt(kCommand.size(), 1e9); // by position
    Gap lowest{1e9, 0};
    std::size_t lowestPort = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::vector<double> sorted;
        for (const Gap& gap : gaps[i])
        {
            sorted.push_back(gap.ms);
            lowestAt[gap.position] = std::min(lowestAt[gap.position], gap.ms);
            if (gap.ms < lowest.ms)
            {
                lowest = gap;
                lowestPort = i;
            }
        }
        std::sort(sorted.begin(), sorted.end());
        if (const double p99 = Percentile99(sorted); p99 > p99Max)
        {
            p99Max = p99;
            p99Port = i;
        }
        all.insert(all.end(), sorted.begin(), sorted.end());
    }
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    const double mean = std::accumulate(all.begin(), all.end(), 0.0) /
                        static_cast<double>(all.size());
    std::printf("gaps %zu count %zu lowest %.3f port %zu position %zu p99max %.3f port %zu p99all "
                "%.3f mean %.3f max %.3f lowest by position",
                count, all.size(), lowest.ms, lowestPort, lowest.position, p99Max, p99Port,
                Percentile99(all), mean, all.back());
    for (std::size_t position = 1; position < lowestAt.size(); ++position)
        std::printf(" %.3f", lowestAt[position]);
    std::printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s TARVEX_CLI EXEC_TIME FAKE_PORTS_SCRIPT [ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    const std::string cli = argv[1], execTime = argv[2], script = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 12;

    const std::string refusal = FakePortsRefusal(script);
    if (!refusal.empty())
    {
        std::printf("ports skipped: %s\n", refusal.c_str());
        return 0;
    }
    // Each run records its operations: in a folder of this run, never the user's.
    const RunStateHome stateHome;
    FakePortTable table;
    for (std::size_t i = 0; i < kMostPorts; ++i)
        table.AddPort("ttyUSB" + std::to_string(i), "ftdi_sio");
    Masters masters(kMostPorts);
    if (!masters.Error().empty())
    {
        std::fprintf(stderr, "%s\n", masters.Error().c_str());
        return 1;
    }

    const std::array<std::size_t, 3> sizes = {1, 8, 32};
    std::array<Figures, 3> figures;

    // One port, or the first count: false (with the reason on standard error) when it went wrong.
    const auto run = [&](std::size_t count, ExecSample& sample, std::vector<std::vector<Gap>>& gaps)
    {
        std::vector<std::string> args = {script, table.Root()};
        for (std::size_t i = 0; i < kMostPorts; ++i)
            args.push_back(masters.SlavePath(i));
        args.insert(args.end(), {"--", execTime, cli, "program"});
        for (std::size_t i = 0; i < count; ++i)
            args.insert(args.end(), {"--port", "/dev/ttyUSB" + std::to_string(i)});
        args.insert(args.end(), {"--range", "12g", "--threshold", "250"});
        std::vector<std::size_t> had;
        for (std::size_t i = 0; i < count; ++i)
            had.push_back(masters.Received(i).size());
        if (!RunMeasured(args, sample) || sample.status != 0)
        {
            std::fprintf(stderr, "tarvex-cli program on %zu ports failed (status %d)\n", count,
                         sample.status);
            return false;
        }
        gaps.resize(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            const bool complete = masters.WaitForReceived(i, had[i] + kCommand.size());
            const std::vector<Arrival> received = masters.Received(i);
            std::vector<unsigned char> values;
            for (std::size_t b = had[i]; b < received.size(); ++b)
                values.push_back(received[b].value);
            if (!complete || values != kCommand)
            {
                std::fprintf(stderr, "port %zu of %zu got %zu bytes, not the command\n", i, count,
                             values.size());
                return false;
            }
            for (std::size_t b = had[i] + 1; b < received.size(); ++b)
                gaps[i].push_back({received[b].ms - received[b - 1].ms, b - had[i]});
        }
        return true;
    };

    // One run of each first, uncounted: the program and its libraries come into the page cache.
    for (const std::size_t count : sizes)
    {
        ExecSample sample;
        std::vector<std::vector<Gap>> uncounted;
        if (!run(count, sample, uncounted))
            return 1;
    }

    std::array<std::size_t, 3> order = {0, 1, 2};
    for (int r = 0; r < rounds; ++r)
    {
        for (const std::size_t which : order)
        {
            ExecSample sample;
            if (!run(sizes[which], sample, figures[which].gaps))
                return 1;
            figures[which].ms.push_back(sample.ms);
            figures[which].cpuMs.push_back(sample.cpuMs);
            std::printf("round %d: %zu ports %.1f ms, processor %.1f ms\n", r + 1, sizes[which],
                        sample.ms, sample.cpuMs);
        }
        // Every order of the three in turn, so that none always runs first or after another.
        std::next_permutation(order.begin(), order.end());
    }
    for (std::size_t k = 0; k < sizes.size(); ++k)
        std::printf("ports %zu median %.1f cpu %.1f runs %d\n", sizes[k], Median(figures[k].ms),
                    Median(figures[k].cpuMs), rounds);
    std::printf("reader %s\n", masters.RealTime() ? "real-time" : "not real-time");
    for (std::size_t k = 0; k < sizes.size(); ++k)
        PrintGaps(sizes[k], figures[k].gaps);
    return 0;
}
