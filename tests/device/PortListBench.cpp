// Times ListSerialPorts over a fake table of 1,000 entries against a bare read of the same
// directory, and over the machine's own table. Prints medians; asserts nothing.

#include "serial/PortList.h"

#include "FakePortTable.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
const int kRuns = 21;

double MedianMicroseconds(const std::function<void()>& run)
{
    run(); // warm the caches the way a second start of the program finds them
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i)
    {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t CountEntries(const std::string& path)
{
    std::size_t count = 0;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

void Report(const char* what, const std::string& root)
{
    PortList ports;
    std::size_t entries = 0;
    const double list = MedianMicroseconds([&] { ListSerialPorts(ports, root); });
    const double bare = MedianMicroseconds([&] { entries = CountEntries(root); });
    std::printf("%-14s %5zu entries, %4zu listed: ListSerialPorts %8.1f us, bare readdir %7.1f us, "
                "ratio %.1f\n",
                what, entries - 2, ports.size(), list, bare, list / bare);
}
} // namespace

int main()
{
    FakePortTable table;
    for (int i = 0; i < 250; ++i)
    {
        const std::string n = std::to_string(i);
        table.AddVirtual("tty" + n);
        table.AddPort("ttyUSB" + n, "ftdi_sio");
        table.AddSerialCorePort("ttyS" + n, "serial8250")
            .SetAttribute("ttyS" + n, "type", i % 2 ? "0\n" : "4\n");
        table.AddPort("ttyAMA" + n, "uart-pl011", "ttyAMA" + n)
            .SetAttribute("ttyAMA" + n, "type", "0\n");
    }

    std::printf("median of %d runs\n", kRuns);
    Report("fake table", table.Root());
    Report(kSystemPortTable, kSystemPortTable);
    return 0;
}
