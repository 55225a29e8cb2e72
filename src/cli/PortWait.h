#pragma once

// Waiting for a port: what is waited for, and the engine's port source for tarvex-cli, which
// chooses the port anew each time it is looked at (so that usb:SERIAL follows an adapter that
// comes back under another name) and waits while it is missing or held, as the policy says.

#include <chrono>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Interrupts.h"
#include "common/Deadline.h"
#include "device/UnitRun.h"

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

class PortWait
{
public:
    PortWait(std::string given, WaitPolicy policy, InterruptWatch& interrupts, CliContext& context);

    // The engine's PortSource.
    std::optional<UnitPort> Next(UnitResult& result);

    // When no port was tried: the exit status, and the listed ports for a port not there.
    int Status() const { return m_status; }
    const std::string& Listing() const { return m_listing; }

private:
    // Says once what is waited for, then waits a step; false when an interruption came.
    bool WaitAStep(const std::string& waitingFor, UnitResult& result);

    std::string m_given;
    WaitPolicy m_policy;
    InterruptWatch& m_interrupts;
    CliContext& m_context;
    bool m_told = false;
    bool m_timeLeft = true; // when the port was last looked at
    int m_status = 0;
    std::string m_listing;
};
