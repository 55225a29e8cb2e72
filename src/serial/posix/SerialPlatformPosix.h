#pragma once

// The pure parts of the POSIX platform layer, open to tests: how the link's line parameters
// become a termios record, and how a record read back is judged against the one applied.

#include <cstdint>

#include <termios.h>

namespace serial_platform::posix
{
// The B-constant of a baud rate; false for a rate without one (no arbitrary rates).
bool BaudConstant(std::int32_t baudRate, speed_t& speed);

// Changes settings to a fully explicit raw line: no input, output or local processing, no
// flow control of any kind, CLOCAL | CREAD, HUPCL, VMIN = VTIME = 0, and the given rate,
// data bits (5..8), parity (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop bits (0 one,
// 2 two; 1, one and a half, has no termios setting). Every other field keeps its value.
// False, with settings unchanged, when an argument has no termios setting.
bool MakeLineSettings(struct termios& settings, std::int32_t baudRate, std::int32_t dataBits,
                      std::int32_t parity, std::int32_t stopBits);

// True when every flag, control character and speed that MakeLineSettings sets has the same
// value in actual as in wanted (tcsetattr succeeds when any one change applied).
bool SameLineSettings(const struct termios& wanted, const struct termios& actual);
} // namespace serial_platform::posix
