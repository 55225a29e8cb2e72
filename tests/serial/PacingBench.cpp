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
    // Both arguments are optional: first the number of bytes, then the pause in milliseconds.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 30;

    PtyDevice device;
    rs232 link;
    if (!link.Open(device.SlavePath(), 1200, 8, 0, 0))
    {
        std::fprintf(stderr, "cannot open %s: %s\n", device.SlavePath().c_str(), link.m_lastError);
        return 1;
    }
    link.m_byteDelay = delayMs;

    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    // The values wrap after 255, so byte 256 is 0 again.
    for (int i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    const std::uint32_t n = static_cast<std::uint32_t>(count);

    // A monotonic clock, so that an adjustment of the system time cannot distort the figure.
    const auto start = std::chrono::steady_clock::now();
    if (!link.Write(bytes.data(), &n))
    {
        std::fprintf(stderr, "write failed\n");
        return 1;
    }
    const double totalMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    // Write returning does not mean that the master's side has collected the bytes. The wait comes
    // before Close so that the list is complete when it is read.
    if (!device.WaitForReceived(bytes.size()))
    {
        std::fprintf(stderr, "the master got %zu of %d bytes\n", device.ReceivedCount(), count);
        return 1;
    }
    link.Close();

    const std::vector<PtyDevice::Byte> received = device.Received();
    std::vector<double> gaps;
    // Starts at the second byte: n bytes give n - 1 gaps, so 100 bytes give 99.
    for (std::size_t i = 1; i < received.size(); ++i)
        gaps.push_back(
            std::chrono::duration<double, std::milli>(received[i].time - received[i - 1].time)
                .count());
    // Sorting puts the minimum first and the maximum last, and the percentile below needs the
    // order too.
    std::sort(gaps.begin(), gaps.end());
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / gaps.size();
    // Nearest-rank 99th percentile.
    const std::size_t rank =
        std::min(gaps.size() - 1,
                 static_cast<std::size_t>(std::max(1.0, std::ceil(0.99 * gaps.size())) - 1));

    std::printf("%d bytes at m_byteDelay %d ms through %s: %zu gaps seen from the master\n",
                count, delayMs, device.SlavePath().c_str(), gaps.size());
    std::printf("min  %.3f ms\nmean %.3f ms\np99  %.3f ms\nmax  %.3f ms\n", gaps.front(), mean,
                gaps[rank], gaps.back());
    // The last byte is followed by a pause as well, so 100 bytes at 30 ms need at least 3000 ms.
    std::printf("Write took %.1f ms (at least %d expected)\n", totalMs, count * delayMs);
    return 0;
}
