// Benchmark, not a test: writes 100 bytes with m_byteDelay 30 through a pseudo-terminal and
// reports the gaps between bytes as the master side saw them.
// Target on an idle machine: minimum never below 30 ms, mean at most 30.5 ms, max at most 32.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <numeric>
#include <vector>

#include "serial/rs232.h"
#include "support/PtyDevice.h"

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 30;

    PtyDevice device;
    rs232 link;
    if (!link.Open(device.SlavePath(), 1200, 8, 0, 0))
    {
        std::fprintf(stderr, "cannot open %s: %s\n", device.SlavePath().c_str(), link.LastError());
        return 1;
    }
    link.SetByteDelay(delayMs);

    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    const std::uint32_t n = static_cast<std::uint32_t>(count);

    const auto start = std::chrono::steady_clock::now();
    if (!link.Write(bytes.data(), &n))
    {
        std::fprintf(stderr, "write failed\n");
        return 1;
    }
    const double totalMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!device.WaitForReceived(bytes.size()))
    {
        std::fprintf(stderr, "the master got %zu of %d bytes\n", device.ReceivedCount(), count);
        return 1;
    }
    link.Close();

    const std::vector<PtyDevice::Byte> received = device.Received();
    std::vector<double> gaps; // in order
    for (std::size_t i = 1; i < received.size(); ++i)
        gaps.push_back(
            std::chrono::duration<double, std::milli>(received[i].time - received[i - 1].time)
                .count());
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) /
                        static_cast<double>(sorted.size());
    // 99th percentile, interpolated between the closest ranks.
    const double position = 0.99 * static_cast<double>(sorted.size() - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double p99 = sorted[below] +
                       (sorted[above] - sorted[below]) * (position - static_cast<double>(below));

    std::printf("%d bytes at m_byteDelay %d ms through %s: %zu gaps seen from the master\n", count,
                delayMs, device.SlavePath().c_str(), sorted.size());
    std::printf("min  %.3f ms\nmean %.3f ms\np99  %.3f ms\nmax  %.3f ms\n", sorted.front(), mean,
                p99, sorted.back());
    // A gap below the delay is a late sighting of the byte before it (the gap before that one
    // is long by as much): the master never sees byte i sooner than i delays after the start.
    double earliest = 1e9;
    for (std::size_t i = 0; i < received.size(); ++i)
        earliest = std::min(
            earliest, std::chrono::duration<double, std::milli>(received[i].time - start).count() -
                          static_cast<double>(i) * delayMs);
    std::printf("short gaps (< %d ms):", delayMs);
    for (std::size_t i = 0; i < gaps.size(); ++i)
        if (gaps[i] < delayMs)
            std::printf(" %.3f (after %.3f)", gaps[i], i > 0 ? gaps[i - 1] : 0.0);
    std::printf("\nbyte i seen at least start + i x delay + %.3f ms\n", earliest);
    std::printf("Write took %.1f ms (at least %d expected)\n", totalMs, count * delayMs);
    return 0;
}
