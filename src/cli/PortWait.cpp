#include "cli/PortWait.h"

#include <cmath>
#include <sstream>
#include <utility>

#include "cli/PortChoice.h"
#include "ports/PortFailure.h"
#include "ports/PortList.h"

namespace
{
// How often a missing or held port is looked at again: a few times a second, no more.
const std::chrono::milliseconds kWaitStep{250};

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

PortWait::PortWait(std::string given, WaitPolicy policy, InterruptWatch& interrupts,
                   CliContext& context)
    : m_given(std::move(given)), m_policy(std::move(policy)), m_interrupts(interrupts),
      m_context(context)
{
}

std::optional<UnitPort> PortWait::Next(UnitResult& result)
{
    if (result.tried)
    {
        const PortFailureKind kind = result.failure.kind;
        const bool waitable = (kind == PortFailureKind::Gone && m_policy.forMissing) ||
                              (kind == PortFailureKind::Busy && m_policy.forHeld);
        if (!waitable || !m_timeLeft)
        {
            if (m_told)
                result.reason = WaitedText(m_policy);
            return std::nullopt;
        }
        if (!WaitAStep(ExplainFailure(result.failure), result))
            return std::nullopt;
    }
    for (;;)
    {
        PortList ports;
        ListSerialPorts(ports, m_context.tableRoot);
        DescribePorts(ports, m_context.tableRoot);
        const PortChoice choice = ChoosePort(m_given, ports);
        m_timeLeft = !m_policy.until || !m_policy.until->Passed();
        if (choice.found)
            return UnitPort{ports[choice.index].name, ports[choice.index].details};
        if (choice.ambiguous || !m_policy.forMissing || !m_timeLeft)
        {
            // No port stands, whatever was tried before.
            result.tried = false;
            result.reason = {choice.reason, choice.told};
            if (m_told)
                result.reason += WaitedText(m_policy);
            m_listing = ListingOf(ports);
            m_status = choice.ambiguous ? kExitUsage : kExitNoPort;
            return std::nullopt;
        }
        if (!WaitAStep(choice.told, result))
            return std::nullopt;
    }
}

bool PortWait::WaitAStep(const std::string& waitingFor, UnitResult& result)
{
    if (!m_told)
    {
        Say(m_context, waitingFor);
        Say(m_context, TextIn(TextLanguage::User, N_("waiting for the port (Ctrl-C to stop)")));
        m_told = true;
    }
    const int status = m_interrupts.Wait(static_cast<unsigned long>(kWaitStep.count()));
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
