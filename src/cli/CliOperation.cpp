#include "cli/CliOperation.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <wx/init.h>

#include "cli/CliOutput.h"
#include "cli/Interrupts.h"
#include "cli/PortChoice.h"
#include "cli/UnitLabel.h"
#include "common/Deadline.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "device/DeviceOperation.h"
#include "device/OperationRecord.h"
#include "ports/PortFailure.h"
#include "records/RecordFile.h"
#include "serial/rs232.h"
#include "settings/SettingsStore.h"
#include "settings/StoredChoices.h"

#ifndef TARVEX_VERSION
#define TARVEX_VERSION "unknown"
#endif

namespace
{
// How often a missing or held port is looked at again: a few times a second, no more.
const std::chrono::milliseconds kWaitStep{250};

// A text in English, for --json and records, and in the user's language, for standard error.
struct Said
{
    std::string english;
    std::string told;

    bool Empty() const { return english.empty(); }
    Said& operator+=(const Said& more)
    {
        english += more.english;
        told += more.told;
        return *this;
    }
};

Said InBoth(const char* english, std::initializer_list<std::string> arguments = {})
{
    return {FormatText(english, arguments),
            FormatText(Translated(TextLanguage::User, english), arguments)};
}

// What only a person reads: standard error, the station's lines after their keyword.
std::string InUsers(const char* english, std::initializer_list<std::string> arguments = {})
{
    return FormatText(Translated(TextLanguage::User, english), arguments);
}

// What the operation works with, after the command line and the stored settings have met.
struct Request
{
    std::string port;
    std::string range = "4g";
    std::string threshold;
};

// Reads the window's stored choices into what the command line left open; why not, when a
// needed one is missing, else empty.
Said FillFromSettings(const CliOptions& options, Request& request)
{
    const wxInitializer toolkit; // the store's paths come from the toolkit's base
    SetUpSettingsStore();
    const StoredChoices stored = ReadStoredChoicesOnly();
    const bool program = options.command != CliCommand::Zero;

    if (!options.port)
    {
        if (!stored.port || stored.port->empty())
            // TRANSLATORS: %s is the settings' key; Exit is the window's menu item.
            return InBoth(N_("--from-settings: no \"%s\" stored; give --port or choose a port in "
                             "the window and leave it through Exit"),
                          {kPortKey});
        request.port = *stored.port;
    }
    if (program && !options.threshold)
    {
        if (!stored.threshold || stored.threshold->empty())
            return InBoth(N_("--from-settings: no \"%s\" stored; give --threshold"),
                          {kThresholdKey});
        request.threshold = *stored.threshold;
    }
    // What the window sends: 12g for 1, 4g for anything else.
    if (program && !options.range)
        request.range = stored.sensitivity == kSensitivity12g ? "12g" : "4g";
    return {};
}

// What reached the sensor, in words for someone deciding whether to send the command again.
std::string SentNote(const OperationResult& result, bool program)
{
    const std::size_t total = result.bytes.size();
    if (result.sent == 0 || total == 0)
        return InUsers(program ? N_("the sensor was not programmed")
                               : N_("the zero command was not sent"));
    const std::string bytes = HexBytes(result.bytes);
    if (result.sent >= total)
        // TRANSLATORS: %1$s are the bytes ("40 F2 02 58 00"), %2$s the port. WAS stands out.
        return InUsers(program ? N_("the sensor WAS programmed: %1$s went to %2$s")
                               : N_("the zero command WAS sent: %1$s went to %2$s"),
                       {bytes, result.port});
    // TRANSLATORS: "2 of the 5 bytes of 40 F2 02 58 00 went to /dev/ttyUSB0".
    return InUsers(program ? N_("the sensor may be partly programmed: %1$s of the %2$s bytes of "
                                "%3$s went to %4$s")
                           : N_("the zero command was partly sent: %1$s of the %2$s bytes of %3$s "
                                "went to %4$s"),
                   {std::to_string(result.sent), std::to_string(total), bytes, result.port});
}

// The request and the command, or why there is none (a usage error).
struct Prepared
{
    Request request;
    std::vector<unsigned char> bytes;
    RecordedRequest recorded;
    Said refusal; // why nothing can be sent; empty when it can
    FailureContext context = FailureContext::CliProgram; // for the remedy after a failure
};

Prepared Prepare(const CliOptions& options)
{
    Prepared prepared;
    Request& request = prepared.request;
    if (options.port)
        request.port = *options.port;
    if (options.range)
        request.range = *options.range;
    if (options.threshold)
        request.threshold = *options.threshold;
    if (options.fromSettings)
    {
        prepared.refusal = FillFromSettings(options, request);
        if (!prepared.refusal.Empty())
            return prepared;
    }
    prepared.recorded.program = "tarvex-cli";
    prepared.recorded.version = TARVEX_VERSION;
    prepared.recorded.station = options.stationName;
    prepared.context = options.command == CliCommand::Station ? FailureContext::StationUnit
                       : options.command == CliCommand::Zero  ? FailureContext::CliZero
                                                              : FailureContext::CliProgram;
    if (options.command == CliCommand::Zero)
    {
        const ZeroCommand command = BuildZeroCommand();
        prepared.bytes.assign(command.begin(), command.end());
        prepared.recorded.operation = RecordOperation::Zero;
        return prepared;
    }
    const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold);
    if (!threshold)
    {
        prepared.refusal = InBoth(kInvalidThresholdText);
        return prepared;
    }
    const ProgramCommand command = BuildProgramCommand(*threshold, request.range == "12g");
    prepared.bytes.assign(command.begin(), command.end());
    prepared.recorded.operation = RecordOperation::Program;
    prepared.recorded.range = request.range;
    prepared.recorded.threshold = *threshold;
    return prepared;
}

// What is waited for before giving up on a port.
struct WaitPolicy
{
    bool forMissing = false;
    bool forHeld = false;
    std::optional<Deadline> until; // none: no limit
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

WaitPolicy PolicyOf(const CliOptions& options, bool station)
{
    WaitPolicy policy;
    // A station waits for its fixture to be plugged back in; --wait also for a held port.
    policy.forMissing = station || options.wait;
    policy.forHeld = options.wait;
    if (options.wait && options.waitSeconds)
        policy.until = Deadline::After(std::chrono::milliseconds(
            std::llround(*options.waitSeconds * 1000.0)));
    return policy;
}

Said WaitedText(const WaitPolicy& policy)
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

// One attempt at the device, waiting as the policy says: the port chosen anew each time it is
// looked at, so that usb:SERIAL follows an adapter that comes back under another name.
struct Attempt
{
    bool tried = false; // the port was opened, or tried: done holds the outcome
    std::string port;   // the name of the port chosen
    PortDetails details;
    DeviceOperationResult done;
    std::string interruptedBy; // what ended the settle wait or the wait for the port
    // When no port was tried: why, and the exit status. When one was: what follows its reason.
    Said reason;
    std::string listing; // the listed ports, for a port that is not there
    int status = 0;
};

std::string Listing(const PortList& ports, const PortDetailsList& details)
{
    std::string list = InUsers(ports.empty() ? N_("No serial port is listed.")
                                             : N_("The listed ports:"));
    for (std::size_t i = 0; i < ports.size(); ++i)
        list += "\n  " + PortItemText(ports[i], i < details.size() ? details[i] : PortDetails{});
    return list;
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
                                              [&interrupts](unsigned long ms) {
                                                  return interrupts.Wait(ms);
                                              });
            attempt.interruptedBy = interrupts.Name();
            const PortFailureKind kind = attempt.done.failure.kind;
            const bool waitable =
                attempt.done.outcome == DeviceOutcome::OpenFailed &&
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
            Say(context, InUsers(N_("waiting for the port (Ctrl-C to stop)")));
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

// Where records go: the programs' own file, the one asked for, or none.
struct RecordTarget
{
    bool keep = true;
    bool asked = false; // --record FILE: failing to write it is exit 8
    std::string path;
};

RecordTarget TargetOf(const CliOptions& options)
{
    RecordTarget target;
    if (options.noRecord)
        target.keep = false;
    else if (options.recordFile)
    {
        target.asked = true;
        target.path = *options.recordFile;
    }
    else
        target.path = DefaultRecordPath();
    return target;
}

// Appends the attempt's record; false when one asked for could not be written.
bool KeepRecord(const RecordTarget& target, const Prepared& prepared, const Attempt& attempt,
                const std::optional<std::string>& unit, CliContext& context)
{
    if (!target.keep || !attempt.tried)
        return true;
    RecordedRequest recorded = prepared.recorded;
    recorded.unit = unit;
    const Record record = RecordOfOperation(recorded, attempt.port, attempt.details, prepared.bytes,
                                            attempt.done, attempt.interruptedBy, prepared.context);
    const RecordWriteResult written = AppendRecord(target.path, record);
    if (written.ok)
        return true;
    Say(context, InUsers(N_("the operation was not recorded: %s"), {written.reason}));
    return !target.asked;
}

// The attempt as the result tarvex-cli prints, with its status before the record is counted.
OperationResult ResultOf(const Prepared& prepared, const Attempt& attempt, int interrupted,
                         const std::string& interruptedBy)
{
    OperationResult result;
    result.port = attempt.tried ? attempt.port : prepared.request.port;
    result.bytes = prepared.bytes;
    if (!attempt.tried)
    {
        result.error = attempt.reason.english;
        result.told = attempt.reason.told;
        result.exitCode = attempt.status;
        return result;
    }
    const DeviceOperationResult& done = attempt.done;
    result.sent = done.sent;
    switch (done.outcome)
    {
    case DeviceOutcome::OpenFailed:
        result.error = ExplainFailureInEnglish(done.failure, prepared.context) +
                       attempt.reason.english;
        result.told = ExplainFailure(done.failure, prepared.context) + attempt.reason.told;
        result.exitCode = ExitStatusFor(done.failure.kind);
        break;
    case DeviceOutcome::Interrupted:
        result.error = attempt.reason.Empty() ? OperationErrorText(done, attempt.interruptedBy)
                                              : attempt.reason.english;
        result.told = attempt.reason.Empty()
                          ? OperationErrorText(done, attempt.interruptedBy, TextLanguage::User)
                          : attempt.reason.told;
        result.exitCode = done.interruption;
        break;
    case DeviceOutcome::WriteFailed:
        result.outcome = done.sent > 0 ? Outcome::Partial : Outcome::Failed;
        // The shared words say how many bytes went out and that the sensor may be partly
        // programmed. A failed write says more than an interruption that came meanwhile.
        result.error = ExplainFailureInEnglish(done.failure, prepared.context);
        result.told = ExplainFailure(done.failure, prepared.context);
        result.exitCode = kExitWriteFailed;
        break;
    case DeviceOutcome::Done:
        result.outcome = Outcome::Done;
        result.exitCode = kExitDone;
        if (interrupted)
        {
            // TRANSLATORS: %s is a signal's name, such as SIGINT.
            const Said said = InBoth(N_("interrupted by %s; the command was sent in full first"),
                                     {interruptedBy});
            result.error = said.english;
            result.told = said.told;
            result.exitCode = interrupted;
        }
        break;
    }
    return result;
}

// The reason as a person reads it.
std::string ToldOf(const OperationResult& result)
{
    return result.told.empty() ? result.error.value_or("") : result.told;
}

std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text)
    {
        if (c == '\n')
        {
            if (!line.empty() && line.back() != ' ')
                line += "; ";
        }
        else if (c != '\r')
            line += c;
    }
    return line;
}
} // namespace

int RunOperation(const CliOptions& options, CliContext& context)
{
    const bool program = options.command == CliCommand::Program;
    const Prepared prepared = Prepare(options);
    const auto finish = [&](const OperationResult& result) {
        if (options.json)
            context.out << OperationJson(result);
        context.sentNote = SentNote(result, program);
        return result.exitCode;
    };
    if (!prepared.refusal.Empty())
    {
        Say(context, prepared.refusal.told);
        if (options.fromSettings && prepared.refusal.english != kInvalidThresholdText)
            context.err << UsageText();
        OperationResult result;
        result.port = prepared.request.port;
        result.bytes = prepared.bytes;
        result.error = prepared.refusal.english;
        result.told = prepared.refusal.told;
        result.exitCode = kExitUsage;
        return finish(result);
    }

    // From here on an interruption counts only where it cannot leave the command half sent.
    InterruptWatch interrupts;
    const Attempt attempt =
        ChooseAndRun(prepared.request.port, prepared.bytes, PolicyOf(options, false), interrupts,
                     context);
    // Taken in any case: a signal left pending would end the process once it is let through.
    const int interrupted = interrupts.Pending();
    // On disk before the outcome is told.
    const bool recorded = KeepRecord(TargetOf(options), prepared, attempt, std::nullopt, context);

    OperationResult result = ResultOf(prepared, attempt, interrupted, interrupts.Name());
    // The user reads the reason in the program's language; --json and records are English.
    if (result.error && result.outcome != Outcome::Done)
        Say(context, ToldOf(result));
    if (!attempt.tried && !attempt.listing.empty())
        context.err << attempt.listing << "\n";
    if (result.outcome == Outcome::Done)
    {
        if (!options.json)
            context.out << InUsers(N_("sent %1$s to %2$s"), {HexBytes(result.bytes), result.port})
                        << "\n";
        if (interrupted)
            Say(context, ToldOf(result));
    }
    if (!recorded && result.exitCode == kExitDone)
        result.exitCode = kExitRecordFailed;
    return finish(result);
}

namespace
{
// The units' identifiers, read line by line in a thread of their own so that an interruption
// between two units is seen at once, whatever the reading is blocked on.
class UnitLines
{
public:
    explicit UnitLines(std::istream& in)
        : m_state(std::make_shared<State>()), m_thread([state = m_state, &in] {
              std::string line;
              while (std::getline(in, line))
              {
                  std::lock_guard<std::mutex> lock(state->mutex);
                  state->lines.push_back(line);
                  state->changed.notify_all();
              }
              std::lock_guard<std::mutex> lock(state->mutex);
              state->ended = true;
              state->changed.notify_all();
          })
    {
        // A reader blocked on a terminal cannot be woken: it is left to end with the process.
        m_thread.detach();
    }

    enum class Next
    {
        Line,
        End,
        Interrupted
    };

    // The next line, the end of the input, or an interruption that came while waiting for it.
    Next Take(std::string& line, InterruptWatch& interrupts)
    {
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_state->mutex);
                m_state->changed.wait_for(lock, std::chrono::milliseconds(200), [this] {
                    return !m_state->lines.empty() || m_state->ended;
                });
                if (!m_state->lines.empty())
                {
                    line = m_state->lines.front();
                    m_state->lines.pop_front();
                    return Next::Line;
                }
                if (m_state->ended)
                    return Next::End;
            }
            if (interrupts.Pending())
                return Next::Interrupted;
        }
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
} // namespace

int RunStation(const CliOptions& options, CliContext& context)
{
    const Prepared prepared = Prepare(options);
    if (!prepared.refusal.Empty())
    {
        Say(context, prepared.refusal.told);
        if (options.fromSettings && prepared.refusal.english != kInvalidThresholdText)
            context.err << UsageText();
        return kExitUsage;
    }
    if (context.in == nullptr)
    {
        Say(context, InUsers(N_("station: no input to read the units from")));
        return kExitUsage;
    }

    InterruptWatch interrupts;
    UnitLines units(*context.in);
    const RecordTarget target = TargetOf(options);
    std::size_t done = 0;
    std::size_t partial = 0;
    std::size_t failed = 0;
    bool recordFailed = false;
    int interrupted = 0;

    for (;;)
    {
        if (context.interactive)
            context.err << InUsers(N_("Unit (scan or type its identifier, then Enter; Ctrl-D "
                                      "ends): "))
                        << std::flush;
        std::string line;
        const UnitLines::Next next = units.Take(line, interrupts);
        if (next == UnitLines::Next::Interrupted)
        {
            interrupted = interrupts.Pending();
            if (context.interactive)
                context.err << "\n";
            break;
        }
        if (next == UnitLines::Next::End)
            break;

        const std::string label = CleanUnitLabel(line);
        if (UnitLabelLength(label) > kUnitLabelLimit)
        {
            Say(context,
                InUsers(N_("a unit identifier is at most %1$s characters; this one has "
                           "%2$s. Nothing was sent; scan or type it again"),
                        {std::to_string(kUnitLabelLimit), std::to_string(UnitLabelLength(label))}));
            continue;
        }
        const std::optional<std::string> unit =
            label.empty() ? std::nullopt : std::optional<std::string>(label);

        const Attempt attempt = ChooseAndRun(prepared.request.port, prepared.bytes,
                                             PolicyOf(options, true), interrupts, context);
        const int pending = interrupts.Pending();
        if (!KeepRecord(target, prepared, attempt, unit, context))
            recordFailed = true;
        const OperationResult result = ResultOf(prepared, attempt, pending, interrupts.Name());

        // Scripts read the keyword after the name and the summary, which stay as they are in
        // every language; what follows the keyword is for the people at the station.
        const std::string name = unit ? *unit : InUsers(N_("(no identifier)"));
        switch (result.outcome)
        {
        case Outcome::Done:
            ++done;
            context.out << name << ": done: "
                        << InUsers(N_("sent %1$s to %2$s"), {HexBytes(result.bytes), result.port})
                        << "\n";
            break;
        case Outcome::Partial:
            ++partial;
            context.out << name << ": partial: " << OneLine(ToldOf(result)) << "\n";
            break;
        case Outcome::Failed:
            ++failed;
            context.out << name << ": failed: " << OneLine(ToldOf(result)) << "\n";
            break;
        }
        context.out.flush();
        // A signal during the unit: the unit is finished and recorded, then the station ends.
        if (pending || (!attempt.tried && attempt.status >= 128) ||
            (attempt.tried && attempt.done.outcome == DeviceOutcome::Interrupted))
        {
            interrupted = pending ? pending
                                  : (attempt.tried ? attempt.done.interruption : attempt.status);
            break;
        }
        if (recordFailed)
        {
            Say(context, InUsers(N_("the station stops: the record asked for with --record "
                                    "cannot be written")));
            break;
        }
    }

    // Whatever the locale, the counts as digits alone.
    context.out << "summary: done " << std::to_string(done) << ", partial "
                << std::to_string(partial) << ", failed " << std::to_string(failed) << "\n";
    if (partial > 0 || failed > 0)
        return kExitWriteFailed;
    if (interrupted)
        return interrupted;
    if (recordFailed)
        return kExitRecordFailed;
    return kExitDone;
}
