#include "cli/PortWait.h"

#include <cmath>
#include <sstream>

#include "cli/PortChoice.h"
#include "ports/PortFailure.h"
#include "ports/PortList.h"
#include "serial/rs232.h"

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

std::string Listing(const PortList& ports, const PortDetailsList& details)
{
    std::string list = TextIn(TextLanguage::User, ports.empty() ? N_("No serial port is listed.")
                                                                : N_("The listed ports:"));
    for (std::size_t i = 0; i < ports.size(); ++i)
        list += "\n  " + PortItemText(ports[i], i < details.size() ? details[i] : PortDetails{});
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

Attempt ChooseAndRun(const std::string& given, const std::vector<unsigned char>& bytes,
                     const WaitPolicy& policy, InterruptWatch& interrupts, CliContext& context)
{
    bool told = false;
    for (;;)
    {
        Attempt attempt;
        PortList ports;
        ListSerialPorts(ports, context.tableRoot);
        const PortDetailsList details = DescribePorts(ports, context.tableRoot);
        const PortChoice choice = ChoosePort(given, ports, details);
        const bool timeLeft = !policy.until || !policy.until->Passed();

        std::string waitingFor;
        if (!choice.found)
        {
            if (choice.ambiguous || !policy.forMissing || !timeLeft)
            {
                attempt.reason = {choice.reason, choice.told};
                if (told)
                    attempt.reason += WaitedText(policy);
                attempt.listing = Listing(ports, details);
                attempt.status = choice.ambiguous ? kExitUsage : kExitNoPort;
                return attempt;
            }
            waitingFor = choice.told;
        }
        else
        {
            attempt.tried = true;
            attempt.port = ports[choice.index].first;
            attempt.details = choice.index < details.size() ? details[choice.index] : PortDetails{};
            rs232 link;
            attempt.done = RunDeviceOperation(link, attempt.port, bytes,
                                              [&interrupts](unsigned long ms)
                                              { return interrupts.Wait(ms); });
            attempt.interruptedBy = interrupts.Name();
            const PortFailureKind kind = attempt.done.failure.kind;
            const bool waitable = attempt.done.outcome == DeviceOutcome::OpenFailed &&
                                  ((kind == PortFailureKind::Gone && policy.forMissing) ||
                                   (kind == PortFailureKind::Busy && policy.forHeld));
            if (!waitable || !timeLeft)
            {
                if (told && attempt.done.outcome == DeviceOutcome::OpenFailed)
                    attempt.reason = WaitedText(policy);
                return attempt;
            }
            waitingFor = ExplainFailure(attempt.done.failure);
        }

        if (!told)
        {
            Say(context, waitingFor);
            Say(context, TextIn(TextLanguage::User, N_("waiting for the port (Ctrl-C to stop)")));
            told = true;
        }
        if (const int status = interrupts.Wait(static_cast<unsigned long>(kWaitStep.count())))
        {
            // Nothing was sent: the wait is where the interruption came.
            // TRANSLATORS: %s is a signal's name, such as SIGINT.
            attempt.reason = InBoth(N_("interrupted by %s while waiting for the port; nothing "
                                       "was sent"),
                                    {interrupts.Name()});
            attempt.status = status;
            if (attempt.tried)
            {
                attempt.done.outcome = DeviceOutcome::Interrupted;
                attempt.done.interruption = status;
                attempt.interruptedBy = interrupts.Name();
            }
            return attempt;
        }
    }
}
