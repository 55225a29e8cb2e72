// The serial link's platform layer on Windows: the Win32 communications calls, synchronous,
// on a handle opened for this program alone.

#include "serial/SerialPlatform.h"

namespace serial_platform
{
PortHandle OpenPort(const std::string& path)
{
    // No sharing, so a port held by another program cannot be opened; no flags, so every
    // transfer is synchronous.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

bool ReadLineSettings(PortHandle handle, LineSettings& settings)
{
    settings = DCB();
    settings.DCBlength = sizeof settings;
    return GetCommState(handle, &settings) != FALSE;
}

bool SelectPortEvents(PortHandle handle)
{
    return SetCommMask(handle, EV_TXEMPTY) != FALSE;
}

bool ApplyLineSettings(PortHandle handle, LineSettings& settings, std::int32_t baudRate,
                       std::int32_t dataBits, std::int32_t parity, std::int32_t stopBits)
{
    settings.fOutxCtsFlow = FALSE;
    settings.fOutxDsrFlow = FALSE;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    settings.fOutX = FALSE;
    settings.fInX = FALSE;
    settings.BaudRate = static_cast<DWORD>(baudRate);
    settings.ByteSize = static_cast<BYTE>(dataBits);
    settings.Parity = static_cast<BYTE>(parity);
    settings.StopBits = static_cast<BYTE>(stopBits);
    return SetCommState(handle, &settings) != FALSE;
}

bool ApplyTimeouts(PortHandle handle, const PortTimeouts& timeouts)
{
    COMMTIMEOUTS record;
    record.ReadIntervalTimeout = timeouts.readIntervalTimeout;
    record.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
    record.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
    record.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
    record.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
    return SetCommTimeouts(handle, &record) != FALSE;
}

// The port applies the write time-outs itself; the count written is not looked at.
bool WriteByte(PortHandle handle, unsigned char byte, const PortTimeouts&)
{
    DWORD written = 0;
    return WriteFile(handle, &byte, 1, &written, nullptr) != FALSE;
}

bool ReadBytes(PortHandle handle, unsigned char* destination, std::uint32_t length,
               std::uint32_t& bytesRead, const PortTimeouts&)
{
    DWORD count = 0;
    const bool read = ReadFile(handle, destination, length, &count, nullptr) != FALSE;
    bytesRead = count;
    return read;
}

void ClosePort(PortHandle handle)
{
    CloseHandle(handle);
}

void SleepMilliseconds(std::int32_t milliseconds)
{
    Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}
} // namespace serial_platform
