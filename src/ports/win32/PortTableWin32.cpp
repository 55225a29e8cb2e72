// The table of serial ports on Windows: the registry's map of serial devices, where each value
// is one port, named after the device, with the port's name as its text.

#include "ports/PortTable.h"

#include <cstring>
#include <vector>

#include <windows.h>

const char* const kSystemPortTable = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The device namespace, so that COM10 and above open too.
const char* const kPortPathPrefix = "\\\\.\\";

namespace port_table
{
const char* const kFallbackPortNames[4] = {"COM1", "COM2", "COM3", "COM4"};
} // namespace port_table

namespace
{
// The registry's limit for a value name, and the most a port name's data may take.
constexpr DWORD kNameRoom = 16383;
constexpr DWORD kDataRoom = 255;
} // namespace

bool port_table::ReadPortTable(const std::string& tableRoot, PortList& ports)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, tableRoot.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;

    // One more than the rooms announced, for a terminating NUL the registry may leave out.
    std::vector<char> name(kNameRoom + 1);
    std::vector<BYTE> data(kDataRoom + 1);
    for (DWORD index = 0;; ++index)
    {
        DWORD nameLength = kNameRoom;
        DWORD dataLength = kDataRoom;
        DWORD type = 0;
        // Any failure ends the table, a value too long for its room as well as the end itself.
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(),
                          &dataLength) != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        const char* text = reinterpret_cast<const char*>(data.data());
        const std::size_t length = strnlen(text, dataLength);
        ports.push_back({std::string(text, length), std::string(name.data(), nameLength)});
    }
    RegCloseKey(key);
    return true;
}
