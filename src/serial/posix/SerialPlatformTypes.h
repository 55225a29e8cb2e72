#pragma once

// The POSIX platform's port handle and line-settings record, as the link stores them.

#include <termios.h>

// An open file descriptor of the port's device node.
using PortHandle = int;
constexpr PortHandle kInvalidPortHandle = -1;

// The termios record is this platform's line-settings record.
using LineSettings = struct termios;
