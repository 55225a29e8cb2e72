// What Windows knows of the device behind each port: the device records of the Ports class,
// read through SetupAPI's wide-character calls and matched to the listed ports by PortName.

#include "ports/PortDetails.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include <windows.h>
#include <cfgmgr32.h>
// The class GUIDs are defined here, not taken from a library.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include "common/win32/Utf16.h"

// Windows keeps no stable links to its ports.
const char* const kPortByIdDir = "";

namespace
{
// The texts a tooltip shows beside the short description.
const std::size_t kDetailLimit = 128;

// From a port's record up to its USB device: a driver's bus, an interface, the device; a little
// headroom.
const int kLevelsToUsbDevice = 4;

// A text property of the device, the first string of a list; empty when it has none.
std::wstring Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(buffer.data()), size, nullptr))
        return {};
    return std::wstring(buffer.data());
}

std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[256] = {};
    DWORD type = 0;
    DWORD size = sizeof name - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return std::wstring(name, wcsnlen(name, size / sizeof(wchar_t)));
}

std::wstring InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    wchar_t id[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id, 511, nullptr))
        return {};
    return id;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    }
    return true;
}

// The four hex digits after "VID_" or "PID_" in a hardware id, in lower case as Linux writes them.
std::string IdAfter(const std::wstring& hardwareId, const wchar_t* tag)
{
    std::wstring upper = hardwareId;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    const std::size_t at = upper.find(tag);
    if (at == std::wstring::npos || at + 8 > upper.size())
        return {};
    std::string id;
    for (std::size_t i = at + 4; i < at + 8; ++i)
    {
        if (!std::iswxdigit(upper[i]))
            return {};
        id += static_cast<char>(std::towlower(upper[i]));
    }
    return id;
}

bool IsUsbRecord(const std::wstring& instanceId)
{
    return instanceId.compare(0, 4, L"USB\\") == 0;
}

// A USB device's instance id ends in its serial number; one the system made up holds '&'.
std::string SerialOf(const std::wstring& instanceId)
{
    if (!IsUsbRecord(instanceId))
        return {};
    const std::wstring last = instanceId.substr(instanceId.find_last_of(L'\\') + 1);
    if (last.empty() || last.find(L'&') != std::wstring::npos)
        return {};
    return CleanDeviceText(Utf8FromUtf16(last), kDetailLimit);
}

// A location path as the details hold it: the system's # written as /, so that it can stand in
// a fixture file, where # begins a comment.
std::string LocationText(const std::wstring& path)
{
    std::string text = CleanDeviceText(Utf8FromUtf16(path), kDetailLimit);
    std::replace(text.begin(), text.end(), '#', '/');
    return text;
}

// Where the port's USB device is plugged in: the first of its location paths
// (PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)#USB(1)), which names the socket of the hub, where the
// location information (Port_#0003.Hub_#0002) changes with the hubs' numbering. The port's own
// record when it is a USB device (usbser), else the nearest USB device above it: a driver's
// own bus (FTDIBUS) sits between, and one port of an adapter with several is an interface whose
// path ends in USBMI(n).
std::string LocationOf(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    if (IsUsbRecord(InstanceId(set, device)))
        return LocationText(Property(set, device, SPDRP_LOCATION_PATHS));
    std::string location;
    HDEVINFO above = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (above == INVALID_HANDLE_VALUE)
        return location;
    DEVINST node = device.DevInst;
    for (int level = 0; level < kLevelsToUsbDevice; ++level)
    {
        DEVINST parent = 0;
        wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
        if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS ||
            CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
            break;
        node = parent;
        if (!IsUsbRecord(id))
            continue;
        SP_DEVINFO_DATA record;
        record.cbSize = sizeof record;
        if (SetupDiOpenDeviceInfoW(above, id, nullptr, 0, &record))
            location = LocationText(Property(above, record, SPDRP_LOCATION_PATHS));
        break;
    }
    SetupDiDestroyDeviceInfoList(above);
    return location;
}

// The friendly name ends in " (COMn)", which the item already shows.
std::wstring WithoutPortName(std::wstring friendly, const std::wstring& portName)
{
    const std::wstring suffix = L" (" + portName + L")";
    if (friendly.size() >= suffix.size() &&
        SameName(friendly.substr(friendly.size() - suffix.size()), suffix))
        friendly.erase(friendly.size() - suffix.size());
    return friendly;
}
} // namespace

void DescribePorts(PortList& ports, const std::string&, const std::string&)
{
    for (PortEntry& port : ports)
        port.details = PortDetails{};
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;

    std::vector<std::wstring> names;
    names.reserve(ports.size());
    for (const PortEntry& port : ports)
        names.push_back(Utf16FromUtf8(port.name));

    SP_DEVINFO_DATA device;
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index)
    {
        const std::wstring portName = PortNameOf(set, device);
        if (portName.empty())
            continue;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            // The first record of a port wins.
            if (!SameName(names[i], portName) || !ports[i].details.description.empty())
                continue;
            PortDetails& port = ports[i].details;
            std::wstring friendly = Property(set, device, SPDRP_FRIENDLYNAME);
            if (friendly.empty())
                friendly = Property(set, device, SPDRP_DEVICEDESC);
            port.description = CleanDeviceText(Utf8FromUtf16(WithoutPortName(friendly, portName)),
                                               kDescriptionLimit);
            port.manufacturer = CleanDeviceText(Utf8FromUtf16(Property(set, device, SPDRP_MFG)),
                                                kDetailLimit);
            port.driver = CleanDeviceText(Utf8FromUtf16(Property(set, device, SPDRP_SERVICE)),
                                          kDetailLimit);
            const std::wstring hardwareId = Property(set, device, SPDRP_HARDWAREID);
            port.vid = IdAfter(hardwareId, L"VID_");
            port.pid = IdAfter(hardwareId, L"PID_");
            port.serial = SerialOf(InstanceId(set, device));
            port.location = LocationOf(set, device);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
}

void DescribePortItems(PortList& ports, const std::string& tableRoot)
{
    DescribePorts(ports, tableRoot, {});
}

void CompletePortDetails(PortEntry&, const std::string&, const std::string&)
{
    // DescribePortItems read the whole record already.
}
