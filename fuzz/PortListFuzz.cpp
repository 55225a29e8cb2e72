// Port discovery over random tables: entries, device and driver links (dangling and looping
// ones among them) and attribute files, built from the input in a temporary directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ports/PortList.h"

namespace fs = std::filesystem;

namespace
{
const char* const kNames[] = {"ttyS0",   "ttyS1", "ttyS2",   "ttyUSB0",
                              "ttyACM0", "tty1",  "console", "ttyAMA0"};
const char* const kDevices[] = {"a", "a/b", "a/b/c", "a/b/c/d", "e", "e/f", "g/h/i", "j"};
const char* const kDrivers[] = {"port", "ctrl", "serial8250", "ftdi_sio", "cdc_acm", "pl011"};

// Hands out the input a byte at a time, then zeros.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_pos >= m_size; }
    unsigned Next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    template <typename T, std::size_t N> const char* Pick(T (&pool)[N])
    {
        // cppcheck-suppress CastIntegerToAddressAtReturn ; the pools hold pointers, not integers
        return pool[Next() % N];
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

class Table
{
public:
    explicit Table(Input& in) : m_in(in)
    {
        // A table is built for every input: in memory that goes several times faster.
        const char* const dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(dir) + "/tarvex-port-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr)
            std::abort();
        m_base = pattern;
        m_root = m_base + "/class/tty";
        fs::create_directories(m_root);
        fs::create_directories(m_base + "/ttys");
        fs::create_directories(m_base + "/devices");
        WriteFile(m_base + "/file", "0\n");
    }
    ~Table()
    {
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    const std::string& Root() const { return m_root; }

    void Build()
    {
        while (!m_in.Done())
        {
            switch (m_in.Next() % 6)
            {
            case 0: AddEntry(EntryName()); break;
            case 1: Link(m_root + "/" + EntryName() + "/device", DeviceTarget()); break;
            case 2: AddDriver(); break;
            case 3: AddAttribute(); break;
            case 4: MakeDir(m_base + "/devices/" + m_in.Pick(kDevices)); break;
            default: AddEntry(RawName()); break;
            }
        }
    }

private:
    std::string EntryName() { return m_in.Pick(kNames); }

    // A name straight from the input, as long as a directory can hold it.
    std::string RawName()
    {
        std::string name;
        for (unsigned length = m_in.Next() % 12 + 1; length > 0; --length)
        {
            const char c = static_cast<char>(m_in.Next());
            if (c != '/' && c != '\0')
                name += c;
        }
        return name.empty() || name == "." || name == ".." ? "x" : name;
    }

    void AddEntry(const std::string& name)
    {
        const std::string entry = m_root + "/" + name;
        switch (m_in.Next() % 4)
        {
        case 0: // as the kernel does it: a link to the entry's directory
            MakeDir(m_base + "/ttys/" + name);
            Link(entry, m_base + "/ttys/" + name);
            break;
        case 1: MakeDir(entry); break;
        case 2: Link(entry, m_base + "/gone/" + name); break;
        default: WriteFile(entry, name); break;
        }
    }

    std::string DeviceTarget()
    {
        switch (m_in.Next() % 8)
        {
        case 0: return m_base + "/devices/" + m_in.Pick(kDevices);
        case 1: return std::string("../../devices/") + m_in.Pick(kDevices);
        case 2: return m_base + "/nowhere";
        case 3: return "device"; // itself
        case 4: return ".";      // the entry
        case 5: return "..";     // the table
        case 6: return m_base + "/file";
        default: return "/";
        }
    }

    void AddDriver()
    {
        const std::string device = m_base + "/devices/" + m_in.Pick(kDevices);
        MakeDir(device);
        std::string target;
        switch (m_in.Next() % 6)
        {
        case 0:
        case 1:
            target = m_base + "/drivers/" + m_in.Pick(kDrivers);
            MakeDir(target);
            break;
        case 2: target = m_in.Pick(kDrivers); break; // dangling, relative
        case 3: target = "driver"; break;            // itself
        case 4: target = m_base + "/drivers/" + m_in.Pick(kDrivers) + "/"; break;
        default: target = "/"; break;
        }
        Link(device + "/driver", target);
    }

    void AddAttribute()
    {
        const std::string path = m_root + "/" + EntryName() + "/type";
        switch (m_in.Next() % 5)
        {
        case 0: MakeDir(path); break;
        case 1: mkfifo(path.c_str(), 0600); break;
        case 2: Link(path, m_base + "/file"); break;
        default:
        {
            std::string content;
            for (unsigned length = m_in.Next() % 20; length > 0; --length)
                content += static_cast<char>(m_in.Next());
            WriteFile(path, content);
            break;
        }
        }
    }

    // Never through a link or into a fifo made earlier, which would block without a reader.
    static void WriteFile(const std::string& path, const std::string& content)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK,
                            0644);
        if (fd < 0)
            return;
        static_cast<void>(write(fd, content.data(), content.size()));
        close(fd);
    }
    static void MakeDir(const std::string& path)
    {
        std::error_code ignored;
        fs::create_directories(path, ignored);
    }
    static void Link(const std::string& path, const std::string& target)
    {
        // Not every path can hold a link (the entry may be a file): that is a table too.
        static_cast<void>(symlink(target.c_str(), path.c_str()));
    }

    Input& m_in;
    std::string m_base;
    std::string m_root;
};

bool HasDeviceDir(const std::string& root, const std::string& name)
{
    struct stat info;
    return stat((root + "/" + name + "/device").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void Broken(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "port list: %s: %s\n", what, detail.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    Table table(in);
    table.Build();

    PortList ports{{"stale", "stale"}};
    ListSerialPorts(ports, table.Root());

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(table.Root()))
        names.push_back(entry.path().filename().string());

    const PortList fallback = {{"/dev/ttyS0", "/dev/ttyS0"},
                               {"/dev/ttyS1", "/dev/ttyS1"},
                               {"/dev/ttyS2", "/dev/ttyS2"},
                               {"/dev/ttyS3", "/dev/ttyS3"}};
    const bool anyDevice = std::any_of(names.begin(), names.end(),
                                       [&](const std::string& name)
                                       { return HasDeviceDir(table.Root(), name); });
    if (!anyDevice && ports != fallback)
        Broken("no entry has a device, yet the list is not the fallback",
               std::to_string(ports.size()));

    for (const PortEntry& port : ports)
    {
        if (port.name.compare(0, 5, "/dev/") != 0)
            Broken("port name outside /dev/", port.name);
    }

    // Unless it is the fallback, the list is the table's entries that have a device: all of
    // them, apart from legacy ports the kernel marks as absent.
    for (const PortEntry& port : ports)
    {
        if (ports == fallback)
            break;
        const std::string name = port.name.substr(5);
        if (std::count(names.begin(), names.end(), name) != 1 || !HasDeviceDir(table.Root(), name))
            Broken("listed port is no entry with a device", port.name);
        // The driver's name, or the entry's own when it has none.
        if (port.device.empty() || port.device.find('/') != std::string::npos)
            Broken("device name empty or a path", port.device);
    }
    for (const std::string& name : names)
    {
        const bool listed = std::any_of(ports.begin(), ports.end(),
                                        [&](const PortEntry& port)
                                        { return port.name == "/dev/" + name; });
        if (name.compare(0, 4, "ttyS") != 0 && HasDeviceDir(table.Root(), name) && !listed)
            Broken("entry with a device left out", name);
    }
    return 0;
}
