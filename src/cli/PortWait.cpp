#include "cli/PortWait.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <utility>

#include "ports/PortChoice.h"
#include "ports/PortFailure.h"
#include "ports/PortList.h"

namespace
{
// How often a missing or held port is looked at again: a few times a second, no more.
const std::chrono::milliseconds kWaitStep{250};
// How long after a port appears a refusal to open it is taken as the node still being set up.
const std::chrono::seconds kPortSettling{5};

// Per thread: each port's wait runs on a thread of its own and says its own lines once.
DiagnosticWriter& PreviousWriter()
{
    thread_local DiagnosticWriter writer = nullptr;
    return writer;
}

std::set<std::string>& LinesSaid()
{
    thread_local std::set<std::string> said;
    return said;
}

void WriteLineOnce(const std::string& line)
{
    if (!LinesSaid().insert(line).second)
        return;
    if (const DiagnosticWriter writer = PreviousWriter())
        writer(line);
    else if (const DiagnosticWriter shared = DiagnosticOutput())
        shared(line);
    else
        std::fwrite(line.data(), 1, line.size(), stderr);
}

BothTexts WaitedText(const WaitPolicy& policy)
{
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - policy.started);
    // Seconds with a decimal point in every language: numbers are never the locale's.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(1);
    text << std::fixed << static_cast<double>(waited.count()) / 1000.0;
    // TRANSLATORS: follows a reason; %s is a number of seconds such as 2.5, "s" their unit.
    return InBoth(N_(" (waited %s s)"), {text.str()});
}

std::string ListingOf(const PortList& ports)
{
    std::string list = TextIn(TextLanguage::User, ports.empty() ? N_("No serial port is listed.")
                                                                : N_("The listed ports:"));
    for (const PortEntry& port : ports)
        list += "\n  " + PortItemText(port);
    return list;
}

} // namespace

DiagnosticLinesOnce::DiagnosticLinesOnce() : m_previous(ThreadDiagnosticOutput())
{
    PreviousWriter() = m_previous;
    LinesSaid().clear();
    ThreadDiagnosticOutput() = WriteLineOnce;
}

DiagnosticLinesOnce::~DiagnosticLinesOnce()
{
    ThreadDiagnosticOutput() = m_previous;
}

WaitPolicy PolicyOf(const CliOptions& options, bool station)
{
    WaitPolicy policy;
    // A station waits for its fixture to be plugged back in; --wait also for a held port.
    policy.forMissing = station || options.wait;
    policy.forHeld = options.wait;
    if (options.wait && options.waitSeconds)
        policy.until = Deadline::After(
            std::chrono::milliseconds(std::llround(*options.waitSeconds * 1000.0)));
    return policy;
}

PortWait::PortWait(std::string given, WaitPolicy policy, InterruptSource& interrupts,
                   CliContext& context)
    : m_given(std::move(given)), m_policy(policy), m_interrupts(interrupts), m_context(context)
{
}

std::optional<UnitPort> PortWait::Next(UnitResult& result)
{
    if (result.tried)
    {
        const PortFailureKind kind = result.failure.kind;
        const bool waitable = (kind == PortFailureKind::Gone && m_policy.forMissing) ||
                              (kind == PortFailureKind::Busy && m_policy.forHeld);
        // Any refusal, while the node may still be being set up; said only once it lasts.
        const bool settling = m_policy.forMissing &&
                              std::chrono::steady_clock::now() - m_appeared < kPortSettling;
        if ((!waitable && !settling) || TimeIsUp())
        {
            if (m_waited)
                result.reason = WaitedText(m_policy);
            return std::nullopt;
        }
        if (!WaitAStep(ExplainFailure(result.failure), !waitable, result))
            return std::nullopt;
    }
    for (;;)
    {
        PortList ports;
        if (m_firstLook)
            ports = *m_firstLook;
        else
        {
            ListSerialPorts(ports, m_context.tableRoot);
            DescribePorts(ports, m_context.tableRoot);
        }
        m_firstLook.reset();
        const PortChoice choice = ChoosePort(m_given, ports);
        if (choice.found)
        {
            if (m_missing)
                m_appeared = std::chrono::steady_clock::now();
            m_missing = false;
            return UnitPort{ports[choice.index].name, ports[choice.index].details};
        }
        m_missing = true;
        if (choice.ambiguous || !m_policy.forMissing || TimeIsUp())
        {
            // No port stands, whatever was tried before.
            result.tried = false;
            result.reason = {choice.reason, choice.told};
            if (m_waited)
                result.reason += WaitedText(m_policy);
            m_listing = ListingOf(ports);
            m_status = choice.ambiguous ? kExitUsage : kExitNoPort;
            return std::nullopt;
        }
        if (!WaitAStep(choice.told, false, result))
            return std::nullopt;
    }
}

bool PortWait::WaitAStep(const std::string& waitingFor, bool quiet, UnitResult& result)
{
    if (!quiet && waitingFor != m_lastReason)
    {
        Say(m_context, waitingFor);
        m_lastReason = waitingFor;
        if (!m_told)
            Say(m_context, TextIn(TextLanguage::User, N_("waiting for the port (Ctrl-C to stop)")));
        m_told = true;
    }
    // The limit is kept: the last look comes when it is reached.
    std::chrono::steady_clock::duration step = kWaitStep;
    if (m_policy.until)
        step = std::min(step, m_policy.until->Left());
    m_waited = true;
    const int status = m_interrupts.Wait(
        static_cast<unsigned long>(std::chrono::ceil<std::chrono::milliseconds>(step).count()));
    if (status == 0)
        return true;
    // Nothing was sent: the wait is where the interruption came.
    // TRANSLATORS: %s is a signal's name, such as SIGINT.
    result.reason = InBoth(N_("interrupted by %s while waiting for the port; nothing was sent"),
                           {m_interrupts.Name()});
    m_status = status;
    if (result.tried)
    {
        result.outcome = Outcome::Interrupted;
        result.interruption = Interruption{status, m_interrupts.Name()};
    }
    return false;
}
