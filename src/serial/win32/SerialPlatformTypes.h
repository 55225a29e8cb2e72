#pragma once

// The Windows platform's port handle and line-settings record, as the link stores them.

#include <windows.h>

using PortHandle = HANDLE;
// Not a constant expression on Windows (a cast of -1 to a pointer), hence inline const.
inline const PortHandle kInvalidPortHandle = INVALID_HANDLE_VALUE;

// The device control block is this platform's line-settings record.
using LineSettings = DCB;
