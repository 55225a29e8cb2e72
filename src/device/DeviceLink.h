#pragma once

// How the device is talked to, for both programs: the line it listens on, the pause it needs
// after the port opens and between bytes.

#include <string>

class rs232;

// The device's wait after the port opens, before the first byte.
constexpr unsigned long kDeviceSettleMs = 500;

// Opens the link at 1200 baud, 8 data bits, no parity, one stop bit, and paces its writes at
// 30 ms a byte. False when the port could not be opened or set up; the caller still closes.
bool OpenDeviceLink(rs232& link, const std::string& path);
