#pragma once

// The few things the serial link asks of the operating system. One implementation per
// platform, chosen by the build; the link's rules stay in rs232.cpp.

#include <cstdint>
#include <string>

#include "SerialPlatformTypes.h" // PortHandle, kInvalidPortHandle, LineSettings

// Time-outs in the link's own terms, all in milliseconds.
struct PortTimeouts
{
    std::uint32_t readIntervalTimeout;
    std::uint32_t readTotalTimeoutMultiplier;
    std::uint32_t readTotalTimeoutConstant;
    std::uint32_t writeTotalTimeoutMultiplier;
    std::uint32_t writeTotalTimeoutConstant;
};

namespace serial_platform
{
// Opens the port for exclusive read and write use; kInvalidPortHandle when it is missing,
// not permitted or held by another program.
PortHandle OpenPort(const std::string& path);

// Reads the port's current settings.
bool ReadLineSettings(PortHandle handle, LineSettings& settings);

// Selects the transmit-empty event as the port's only event.
bool SelectPortEvents(PortHandle handle);

// Changes the line parameters, switches off every handshake, raises DTR and RTS and applies
// the result. False when the port or the platform cannot take them as asked.
bool ApplyLineSettings(PortHandle handle, LineSettings& settings, std::int32_t baudRate,
                       std::int32_t dataBits, std::int32_t parity, std::int32_t stopBits);

bool ApplyTimeouts(PortHandle handle, const PortTimeouts& timeouts);

// Writes exactly one byte within the write time-outs.
bool WriteByte(PortHandle handle, unsigned char byte, const PortTimeouts& timeouts);

// Returns what is waiting, up to length bytes, or waits up to the read time-out for the first.
bool ReadBytes(PortHandle handle, unsigned char* destination, std::uint32_t length,
               std::uint32_t& bytesRead, const PortTimeouts& timeouts);

void ClosePort(PortHandle handle);

void SleepMilliseconds(std::int32_t milliseconds);

// The system's own words for why the most recent failed call above failed, such as
// "Permission denied": for a line on standard error, never for the user-facing texts.
std::string LastSystemError();

// The system's number for the same failure (errno, GetLastError), from which the programs tell
// the user the reason and the remedy; 0 for a failure that the system has no number for.
int LastSystemErrorCode();
} // namespace serial_platform
