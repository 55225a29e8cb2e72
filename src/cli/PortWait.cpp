#include "cli/PortWait.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli/PortChoice.h"
#include "common/Diagnostic.h"
#include "ports/PortFailure.h"
#include "ports/PortList.h"
#include "serial/rs232.h"

namespace
{
// How often a missing or held port is looked at again: a few times a second, no more.
const std::chrono::milliseconds kWaitStep{250};
// How long after a port appears a refusal to open it is taken as the node still being set up.
const std::chrono::seconds kPortSettling{5};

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

// While a port is looked at again and again, the system's reason for each refusal goes to
// standard error once, not at every look.
class DiagnosticsOnce
{
public:
    DiagnosticsOnce() : m_previous(DiagnosticOutput())
    {
        Previous() = m_previous;
        Said().clear();
        DiagnosticOutput() = WriteOnce;
    }
    ~DiagnosticsOnce() { DiagnosticOutput() = m_previous; }
    DiagnosticsOnce(const DiagnosticsOnce&) = delete;
    DiagnosticsOnce& operator=(const DiagnosticsOnce&) = delete;

private:
    static DiagnosticWriter& Previous()
    {
        static DiagnosticWriter writer = nullptr;
        return writer;
    }
    static std::set<std::string>& Said()
    {
        static std::set<std::string> said;
        return said;
    }
    static void WriteOnce(const std::string& line)
    {
        if (!Said().insert(line).second)
            return;
        if (const DiagnosticWriter writer = Previous())
            writer(line);
        else
            std::fwrite(line.data(), 1, line.size(), stderr);
    }

    DiagnosticWriter m_previous;
};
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
    const DiagnosticsOnce diagnostics;
    bool told = false;
    bool waited = false;
    std::string lastReason;
    // When the port was first seen: udev gives a new node its group and mode some time after the
    // kernel lists it, so a refusal in that time may be the node still being set up.
    std::chrono::steady_clock::time_point appeared = policy.started;
    bool missing = false;
    for (;;)
    {
        Attempt attempt;
        PortList ports;
        ListSerialPorts(ports, context.tableRoot);
        const PortDetailsList details = DescribePorts(ports, context.tableRoot);
        const PortChoice choice = ChoosePort(given, ports, details);

        std::string waitingFor;
        bool quiet = false; // a wait in the settling time after the port appeared is not told
        if (!choice.found)
        {
            missing = true;
            if (choice.ambiguous || !policy.forMissing || (policy.until && policy.until->Passed()))
            {
                attempt.reason = {choice.reason, choice.told};
                if (waited)
                    attempt.reason += WaitedText(policy);
                attempt.listing = Listing(ports, details);
                attempt.status = choice.ambiguous ? kExitUsage : kExitNoPort;
                return attempt;
            }
            waitingFor = choice.told;
        }
        else
        {
            if (missing)
                appeared = std::chrono::steady_clock::now();
            missing = false;
            attempt.tried = true;
            attempt.port = ports[choice.index].first;
            attempt.details = choice.index < details.size() ? details[choice.index] : PortDetails{};
            rs232 link;
            attempt.done = RunDeviceOperation(link, attempt.port, bytes,
                                              [&interrupts](unsigned long ms)
                                              { return interrupts.Wait(ms); });
            attempt.interruptedBy = interrupts.Name();
            const PortFailureKind kind = attempt.done.failure.kind;
            const bool refused = attempt.done.outcome == DeviceOutcome::OpenFailed;
            const bool waitable = refused &&
                                  ((kind == PortFailureKind::Gone && policy.forMissing) ||
                                   (kind == PortFailureKind::Busy && policy.forHeld));
            const bool settling = refused && policy.forMissing &&
                                  kind != PortFailureKind::WriteFailed &&
                                  std::chrono::steady_clock::now() - appeared < kPortSettling;
            if ((!waitable && !settling) || (policy.until && policy.until->Passed()))
            {
                if (waited && refused)
                    attempt.reason = WaitedText(policy);
                return attempt;
            }
            waitingFor = ExplainFailure(attempt.done.failure);
            quiet = !waitable;
        }

        if (!quiet && waitingFor != lastReason)
        {
            // Said when it changes, not at every look.
            Say(context, waitingFor);
            lastReason = waitingFor;
            if (!told)
                Say(context,
                    TextIn(TextLanguage::User, N_("waiting for the port (Ctrl-C to stop)")));
            told = true;
        }
        // The limit is kept: the last look comes when it is reached.
        const auto step = policy.until ? std::min<std::chrono::steady_clock::duration>(
                                             kWaitStep, policy.until->Left())
                                       : std::chrono::steady_clock::duration(kWaitStep);
        const auto stepMs = std::chrono::ceil<std::chrono::milliseconds>(step).count();
        waited = true;
        if (const int status = interrupts.Wait(static_cast<unsigned long>(stepMs)))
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
