#pragma once

// Waiting for a port: what is waited for, and the loop that chooses the port, runs the
// operation on it and waits again while the port is missing or held.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Interrupts.h"
#include "common/Deadline.h"
#include "common/Texts.h"
#include "device/DeviceOperation.h"
#include "ports/PortDetails.h"

// What is waited for before giving up on a port.
struct WaitPolicy
{
    bool forMissing = false;
    bool forHeld = false;
    std::optional<Deadline> until; // none: no limit
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// A station waits for its fixture to be plugged back in; --wait also for a held port.
WaitPolicy PolicyOf(const CliOptions& options, bool station);

// One attempt at the device, waiting as the policy says.
struct Attempt
{
    bool tried = false; // the port was opened, or tried: done holds the outcome
    std::string port;   // the name of the port chosen
    PortDetails details;
    DeviceOperationResult done;
    std::string interruptedBy; // what ended the settle wait or the wait for the port
    // When no port was tried: why, and the exit status. When one was: what follows its reason.
    BothTexts reason;
    std::string listing; // the listed ports, for a port that is not there
    int status = 0;
};

// The port chosen anew each time it is looked at, so that usb:SERIAL follows an adapter that
// comes back under another name.
Attempt ChooseAndRun(const std::string& given, const std::vector<unsigned char>& bytes,
                     const WaitPolicy& policy, InterruptWatch& interrupts, CliContext& context);
