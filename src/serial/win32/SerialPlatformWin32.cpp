// The serial link's platform layer on Windows: the Win32 communications calls, synchronous,
// on a handle opened for this program alone.

#include "serial/SerialPlatform.h"

#include "common/win32/SystemWords.h"

namespace serial_platform
{
namespace
{
// Why the last call failed, for LastSystemError; per thread, as the system's last error is.
thread_local std::string t_lastError;
thread_local DWORD t_lastErrorCode = 0;

// Keeps the system's text for the last error, with its number; the call's result passes through.
bool Checked(BOOL succeeded)
{
    if (succeeded)
        return true;
    const DWORD error = GetLastError();
    t_lastErrorCode = error;
    // In the user's language: the box and standard error speak it.
    const std::string words = WindowsSystemWords(error);
    t_lastError = (words.empty() ? "unknown error" : words) + " (error " + std::to_string(error) +
                  ")";
    return false;
}
} // namespace

PortHandle OpenPort(const std::string& path)
{
    // No sharing, so a port held by another program cannot be opened; no flags, so every
    // transfer is synchronous.
    const PortHandle handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
    Checked(handle != INVALID_HANDLE_VALUE);
    return handle;
}

bool ReadLineSettings(PortHandle handle, LineSettings& settings)
{
    settings = DCB();
    settings.DCBlength = sizeof settings;
    return Checked(GetCommState(handle, &settings));
}

bool SelectPortEvents(PortHandle handle)
{
    return Checked(SetCommMask(handle, EV_TXEMPTY));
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
    return Checked(SetCommState(handle, &settings));
}

bool ApplyTimeouts(PortHandle handle, const PortTimeouts& timeouts)
{
    COMMTIMEOUTS record;
    record.ReadIntervalTimeout = timeouts.readIntervalTimeout;
    record.ReadTotalTimeoutMultiplier = timeouts.readTotalTimeoutMultiplier;
    record.ReadTotalTimeoutConstant = timeouts.readTotalTimeoutConstant;
    record.WriteTotalTimeoutMultiplier = timeouts.writeTotalTimeoutMultiplier;
    record.WriteTotalTimeoutConstant = timeouts.writeTotalTimeoutConstant;
    return Checked(SetCommTimeouts(handle, &record));
}

// The port applies the write time-outs itself. When they run out, the call succeeds with
// nothing written: a byte that never went out is a failed write, as on Linux.
bool WriteByte(PortHandle handle, unsigned char byte, const PortTimeouts&)
{
    DWORD written = 0;
    if (!Checked(WriteFile(handle, &byte, 1, &written, nullptr)))
        return false;
    if (written == 1)
        return true;
    // No error number: the reason is ours, not an earlier call's.
    t_lastError = "the write timed out";
    t_lastErrorCode = 0;
    return false;
}

bool ReadBytes(PortHandle handle, unsigned char* destination, std::uint32_t length,
               std::uint32_t& bytesRead, const PortTimeouts&)
{
    DWORD count = 0;
    const bool read = Checked(ReadFile(handle, destination, length, &count, nullptr));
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

std::string LastSystemError()
{
    return t_lastError;
}

int LastSystemErrorCode()
{
    return static_cast<int>(t_lastErrorCode);
}
} // namespace serial_platform
