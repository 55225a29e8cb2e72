#pragma once

// Waiting for a port: what is waited for, and the engine's port source for tarvex-cli, which
// chooses the port anew each time it is looked at (so that usb:SERIAL follows an adapter that
// comes back under another name) and waits while it is missing or held, as the policy says.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Interrupts.h"
#include "common/Deadline.h"
#include "common/Diagnostic.h"
#include "device/UnitRun.h"
#include "ports/PortList.h"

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

// While it lives, each diagnostic line goes to standard error once: a port looked at again and
// again gives the system's same reason at every look.
class DiagnosticLinesOnce
{
public:
    DiagnosticLinesOnce();
    ~DiagnosticLinesOnce();
    DiagnosticLinesOnce(const DiagnosticLinesOnce&) = delete;
    DiagnosticLinesOnce& operator=(const DiagnosticLinesOnce&) = delete;

private:
    DiagnosticWriter m_previous;
};

class PortWait
{
public:
    PortWait(std::string given, WaitPolicy policy, InterruptSource& interrupts,
             CliContext& context);

    // The engine's PortSource.
    std::optional<UnitPort> Next(UnitResult& result);

    // When no port was tried: the exit status, and the listed ports for a port not there.
    int Status() const { return m_status; }
    const std::string& Listing() const { return m_listing; }
    // The table as listed a moment ago for several ports at once, for the first look: each
    // port's own listing would cost every thread the whole table and spread their opens.
    void LookFirstIn(std::shared_ptr<const PortList> ports) { m_firstLook = std::move(ports); }

private:
    // Says what is waited for when it changes (unless quiet), then waits a step, no further than
    // the limit; false when an interruption came.
    bool WaitAStep(const std::string& waitingFor, bool quiet, UnitResult& result);
    bool TimeIsUp() const { return m_policy.until && m_policy.until->Passed(); }

    std::string m_given;
    WaitPolicy m_policy;
    InterruptSource& m_interrupts;
    CliContext& m_context;
    DiagnosticLinesOnce m_diagnostics;
    bool m_told = false;
    bool m_waited = false;
    std::string m_lastReason;
    // When the port was last seen to appear (or the wait began): udev gives a new node its group
    // and mode some time after the kernel lists it, so a refusal until then may not last.
    std::chrono::steady_clock::time_point m_appeared = m_policy.started;
    bool m_missing = false;
    int m_status = 0;
    std::string m_listing;
    std::shared_ptr<const PortList> m_firstLook;
};
