#pragma once

// The one operation that talks to the device, for every front end: open the port with the
// device's line settings, let the device settle, write the command, find out why it failed while
// the port is still in that state, close. How to tell the user is each program's own business.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ports/PortFailure.h"

class rs232;

// The device's wait after the port opens, before the first byte.
constexpr unsigned long kDeviceSettleMs = 500;

enum class DeviceOutcome
{
    Done,        // the port took every byte
    WriteFailed, // a byte write failed; sent says how many went out before it
    OpenFailed,  // the port could not be opened or set up, or another program has it open;
                 // nothing was sent
    Interrupted  // the settle wait was ended; nothing was sent
};

struct DeviceOperationResult
{
    DeviceOutcome outcome = DeviceOutcome::OpenFailed;
    std::uint32_t sent = 0;
    // OpenFailed and WriteFailed: why, asked of the system before the port was closed.
    PortFailure failure;
    // Interrupted: what the settle wait returned.
    int interruption = 0;
    // When the operation began, and how long the port was open, from the open to the close.
    std::chrono::system_clock::time_point started;
    std::chrono::steady_clock::duration duration{};
};

// Spends the settle time: returns 0 when the whole time has passed, or a non-zero code when
// something ended the wait early (nothing is sent then).
using SettleWait = std::function<int(unsigned long ms)>;

// Runs the operation on link for the port named as the port table names it. The link is
// closed again whatever happens.
DeviceOperationResult RunDeviceOperation(rs232& link, const std::string& portName,
                                         const std::vector<unsigned char>& command,
                                         const SettleWait& settle);
