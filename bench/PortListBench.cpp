// Times ListSerialPorts over a fake table of 1,000 entries against a bare read of the same
// directory, and over the machine's own table; then, in a real window over the same fake
// table, the port selector's refresh against the start-up listing that fills it. Prints
// medians; asserts nothing. The window needs a display (run-bench.sh gives it one).

#include "ports/PortDetails.h"
#include "ports/PortList.h"

#include "FakePortTable.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

#include "support/GuiTest.h"
#include "support/MainFrameAccess.h"

namespace
{
const int kRuns = 21;

double Microseconds(const std::function<void()>& run)
{
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double MedianMicroseconds(const std::function<void()>& run)
{
    run(); // warm the caches the way a second start of the program finds them
    std::vector<double> times;
    times.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i)
        times.push_back(Microseconds(run));
    return Median(times);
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

// A USB adapter with every string behind each of the entries: the listing alone and the listing
// with the descriptions, alternating round by round.
void ReportDescriptions(int entries)
{
    FakePortTable table;
    for (int i = 0; i < entries; ++i)
    {
        const std::string n = std::to_string(i);
        const std::string device = "usb1/1-" + n;
        std::string interface = device;
        interface.append("/1-").append(n).append(":1.0");
        std::string port = interface;
        port.append("/ttyUSB").append(n);
        table.AddPort("ttyUSB" + n, "ftdi_sio", port);
        table.SetDeviceAttribute(interface, "bInterfaceNumber", "00\n")
            .SetDeviceAttribute(interface, "interface", "FT232R USB UART\n")
            .SetDeviceAttribute(device, "idVendor", "0403\n")
            .SetDeviceAttribute(device, "idProduct", "6001\n")
            .SetDeviceAttribute(device, "manufacturer", "FTDI\n")
            .SetDeviceAttribute(device, "product", "FT232R USB UART\n")
            .SetDeviceAttribute(device, "serial", "A5028" + n + "\n");
    }
    PortList ports;
    PortList withItems;
    PortList full;
    std::vector<double> bare, described, complete;
    for (int i = -1; i < kRuns; ++i) // one round first, to warm
    {
        const double list = Microseconds([&] { ListSerialPorts(ports, table.Root()); });
        // What the window does each time the selector opens.
        const double items = Microseconds(
            [&]
            {
                ListSerialPorts(withItems, table.Root());
                DescribePortItems(withItems, table.Root());
            });
        // What tarvex-cli list does: every detail of every port.
        const double all = Microseconds(
            [&]
            {
                ListSerialPorts(full, table.Root());
                DescribePorts(full, table.Root(), "");
            });
        if (i < 0)
            continue;
        bare.push_back(list);
        described.push_back(items);
        complete.push_back(all);
    }
    std::size_t withDescription = 0;
    for (const PortEntry& port : withItems)
        withDescription += !port.details.description.empty();
    std::printf("descriptions %d entries, %zu described: listing %8.1f us, listing with "
                "descriptions %8.1f us, ratio %.2f; with every detail (tarvex-cli list) %8.1f us, "
                "ratio %.2f\n",
                entries, withDescription, Median(bare), Median(described),
                Median(described) / Median(bare), Median(complete),
                Median(complete) / Median(bare));
}

// Rounds alternate the three, so that a busy moment of the machine hits them alike: the
// start-up listing into an empty selector, a refresh of an unchanged table, and a refresh after
// an adapter came or went, which rebuilds the selector and keeps the selected port.
void ReportRefresh(FakePortTable& table)
{
    FrameUnderTest frame;
    const MainFrameAccess access = frame.Access();
    access.StartOnPortTable(table.Root());
    access.PortCombo()->SetSelection(static_cast<int>(access.PortCombo()->GetCount() / 2));
    const std::string selected = access.PortCombo()->GetStringSelection().utf8_string();

    std::vector<double> startup, unchanged, changed;
    for (int i = -1; i < kRuns; ++i) // one round first, to warm
    {
        access.ClearPorts();
        const double fill = Microseconds([&] { access.FillPortSelector(); });
        const double same = Microseconds([&] { access.RefreshPortSelector(); });
        PumpEvents();

        // An adapter plugged in on odd rounds, taken out again on even ones.
        if (i % 2 != 0)
            table.AddPort("ttyUSB1000", "ftdi_sio");
        else
            table.Remove("ttyUSB1000");
        access.PortCombo()->SetStringSelection(selected);
        const double rebuilt = Microseconds([&] { access.RefreshPortSelector(); });
        PumpEvents();
        if (access.PortCombo()->GetStringSelection().utf8_string() != selected)
            std::fprintf(stderr, "the refresh lost the selected port %s\n", selected.c_str());
        if (i < 0)
            continue;
        startup.push_back(fill);
        unchanged.push_back(same);
        changed.push_back(rebuilt);
    }
    std::printf("refresh %zu items: start-up listing %8.1f us, refresh unchanged %8.1f us, "
                "refresh changed %8.1f us\n",
                access.PortNames().size(), Median(startup), Median(unchanged), Median(changed));
}
} // namespace

int main(int argc, char** argv)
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
    ReportDescriptions(1000);

    UseFreshConfigHome();
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    ReportRefresh(table);
    wxEntryCleanup();
    return 0;
}
