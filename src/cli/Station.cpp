#include "cli/Station.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/CliResult.h"
#include "cli/FixtureCommand.h"
#include "cli/Interrupts.h"
#include "cli/PortWait.h"
#include "cli/RunsTogether.h"
#include "cli/SocketRuns.h"
#include "cli/UnitLines.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "device/OperationRecord.h"
#include "records/RecordFile.h"
#include "station/StationRules.h"
#include "station/UnitLabel.h"
#include "station/UnitsTogether.h"

#include <nlohmann/json.hpp>

namespace
{
// A station of one socket or of a fixture: the sockets, their rules, and what the run has come to.
class StationRun
{
public:
    StationRun(const CliOptions& options, CliContext& context, std::vector<SocketRun> runs)
        : m_options(options), m_context(context), m_runs(std::move(runs)),
          m_rules(SocketNames(m_runs), options.repeat)
    {
    }

    int Run();

private:
    static std::vector<std::string> SocketNames(const std::vector<SocketRun>& runs)
    {
        std::vector<std::string> names;
        names.reserve(runs.size());
        for (const SocketRun& run : runs)
            names.push_back(run.given);
        return names;
    }
    bool OneSocket() const { return m_runs.size() == 1 && !m_options.fixture; }

    void Prompt();
    // A line read: a unit for the next free socket, or an empty one that starts the batch.
    void Take(const std::string& line);
    void RunBatch(const std::vector<BatchSocket>& batch);
    void Ended(const BatchSocket& socket, const UnitRequest& request, const UnitResult& unit,
               std::uint32_t attempt, RelayedInterrupts& relayed);
    // A socket whose port no try reached: its unit recorded as failed, nothing sent.
    void RecordUntried(const UnitRequest& request, const OperationResult& result,
                       std::chrono::system_clock::time_point at);
    // A refused scan: on standard output, or with --json on standard error.
    void Refuse(const std::string& unit, const std::string& why);
    // After a batch: lines typed on a terminal while it ran.
    void DropTypedAhead();
    // Flushes standard output; false when nobody reads it any more (the station stops).
    bool Flushed(const std::string& sentNote);
    int Status() const;

    const CliOptions& m_options;
    CliContext& m_context;
    std::vector<SocketRun> m_runs;
    StationRules m_rules;
    InterruptWatch m_interrupts;
    std::optional<UnitLines> m_units;
    std::mutex m_errLock;
    // What cleaning changed of the identifier waiting in each socket, said on its line.
    std::vector<std::string> m_changed = std::vector<std::string>(m_runs.size());
    std::string m_sentNotes;
    bool m_deviceFailed = false; // not counting a unit that an interruption ended before its bytes
    bool m_recordFailed = false;
    bool m_outputLost = false;
    int m_outputError = 0; // the system's reason when standard output could not be written
    int m_interrupted = 0;
};

void StationRun::Prompt()
{
    if (!m_context.interactive)
        return;
    if (OneSocket())
    {
        m_context.err << TextIn(TextLanguage::User,
                                N_("Unit (scan or type its identifier, then Enter; Ctrl-D "
                                   "ends): "))
                      << std::flush;
        return;
    }
    std::size_t next = 0;
    while (next < m_rules.Filled().size() && m_rules.Filled()[next])
        ++next;
    // TRANSLATORS: %s is the socket's name in the fixture, such as S1.
    m_context.err << TextIn(TextLanguage::User,
                            N_("Unit in %s (scan or type its identifier, then Enter; an empty "
                               "line starts the batch; Ctrl-D ends): "),
                            {m_runs[next < m_runs.size() ? next : 0].given})
                  << std::flush;
}

void StationRun::Refuse(const std::string& unit, const std::string& why)
{
    // Scripts read the keyword, English in every language; with --json standard output holds
    // JSON alone.
    const std::string line = unit + ": refused: " + why;
    if (m_options.json)
        Say(m_context, line);
    else
        m_context.out << line << "\n";
}

void StationRun::Take(const std::string& line)
{
    const std::string label = CleanUnitLabel(line);
    if (UnitLabelLength(label) > kUnitLabelLimit)
    {
        Say(m_context,
            TextIn(TextLanguage::User,
                   N_("a unit identifier is at most %1$s characters; this one has "
                      "%2$s. Nothing was sent; scan or type it again"),
                   {std::to_string(kUnitLabelLimit), std::to_string(UnitLabelLength(label))}));
        return;
    }
    // The record takes the clean label: the unit's line says when it is not the one read.
    const std::string changed =
        UnitLabelChanged(line, label)
            ? "; " + TextIn(TextLanguage::User,
                            // TRANSLATORS: %1$s is what was read, %2$s the identifier kept.
                            N_("the identifier was read as \"%1$s\" and changed to \"%2$s\""),
                            {ShownUnitLine(line), label})
            : std::string();
    if (label.empty())
    {
        // At once with the sockets filled so far; with none, every socket and no identifiers.
        if (const std::optional<std::vector<BatchSocket>> batch = m_rules.Start(true))
            RunBatch(*batch);
        return;
    }
    const Scan scan = m_rules.Take(label);
    switch (scan.result)
    {
    case ScanResult::Filled:
        m_changed[scan.socket] = changed;
        if (scan.batchReady)
            if (const std::optional<std::vector<BatchSocket>> batch = m_rules.Start(false))
                RunBatch(*batch);
        return;
    case ScanResult::DoneBefore:
        // TRANSLATORS: %1$s is a time of day such as 13:04:05, %2$s a socket (S1, or the port
        // of a station of one), %3$s a batch's number. "UTC" stays.
        Refuse(label, TextIn(TextLanguage::User, N_("done at %1$s UTC (%2$s, batch %3$s)"),
                             {UtcTimeOfDay(scan.done.at), m_runs[scan.done.socket].given,
                              std::to_string(scan.done.batch)}));
        return;
    case ScanResult::InSocket:
        // TRANSLATORS: %s is a socket's name, such as S1.
        Refuse(label, TextIn(TextLanguage::User,
                             N_("already waiting in %s; scan the next unit's identifier"),
                             {m_runs[scan.socket].given}));
        return;
    case ScanResult::BatchRunning:
    case ScanResult::LotComplete:
    case ScanResult::Empty: break;
    }
    Refuse(label, TextIn(TextLanguage::User,
                         N_("the fixture still holds the units being programmed; scan it again "
                            "once the batch has ended")));
}

void StationRun::RecordUntried(const UnitRequest& request, const OperationResult& result,
                               std::chrono::system_clock::time_point at)
{
    if (!request.recordPath)
        return;
    UnitResult none;
    none.outcome = Outcome::Failed;
    none.port.name = result.port;
    none.bytes = result.bytes;
    none.started = at;
    Record record = RecordOfUnit(request, none);
    record.error = result.error;
    const RecordWriteResult written = AppendRecord(*request.recordPath, record);
    UnitResult told;
    told.record = written;
    const std::lock_guard<std::mutex> lock(m_errLock);
    if (!RecordKept(m_options, told, m_context))
        m_recordFailed = true;
}

void StationRun::Ended(const BatchSocket& socket, const UnitRequest& request,
                       const UnitResult& unit, std::uint32_t attempt, RelayedInterrupts& relayed)
{
    SocketRun& run = m_runs[socket.socket];
    run.unit = unit;
    run.attempt = attempt;
    const auto now = std::chrono::system_clock::now();
    const int pending = relayed.Wait(0);
    OperationResult result = SocketResult(run, pending, pending ? relayed.Name() : "", m_context);
    if (!unit.tried && unit.refusal != Refusal::InvalidThreshold)
        RecordUntried(request, result, now);
    {
        const std::lock_guard<std::mutex> lock(m_errLock);
        if (!RecordKept(m_options, unit, m_context))
            m_recordFailed = true;
    }
    // Scripts read the keyword after the name and the summary, which stay as they are in every
    // language; what follows the keyword is for the people at the station.
    const std::string name = socket.unit ? *socket.unit
                                         : TextIn(TextLanguage::User, N_("(no identifier)"));
    const std::string prefix = OneSocket() ? name : run.given + ": " + name;
    // Nothing was sent and the station ends: the interruption says more than a failure.
    const bool interruptedBefore = (!unit.tried && run.waitStatus >= 128) ||
                                   (unit.tried && unit.outcome == Outcome::Interrupted);
    if (interruptedBefore && m_interrupted == 0)
        m_interrupted = unit.tried ? unit.interruption.status : run.waitStatus;
    m_rules.Ended(socket.socket, result.outcome, attempt, now);
    if (result.outcome != Outcome::Done && !interruptedBefore)
        m_deviceFailed = true;
    m_sentNotes += (m_sentNotes.empty() ? "" : "; ") + SentNote(result, true);

    const std::string tail = m_changed[socket.socket] + AttemptNote(attempt) + "\n";
    if (m_options.json)
    {
        result.stationKeys = true;
        result.unit = socket.unit;
        result.socket = OneSocket() ? std::nullopt : std::optional<std::string>(run.given);
        result.batch = m_rules.BatchNumber();
        result.attempt = attempt;
        m_context.out << OperationJson(result);
    }
    else
        switch (result.outcome)
        {
        case Outcome::Done:
            m_context.out << prefix << ": done: "
                          << TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                                    {HexBytes(result.bytes), result.port})
                          << tail;
            break;
        case Outcome::Partial:
            m_context.out << prefix << ": partial: " << OneLine(ToldOf(result)) << tail;
            break;
        case Outcome::Failed:
        case Outcome::Interrupted:
            m_context.out << prefix << ": failed: " << OneLine(ToldOf(result)) << tail;
            break;
        }
    // Each line as its unit ends, and the system's reason kept from the write that failed.
    errno = 0;
    m_context.out.flush();
    if (!m_context.out && m_outputError == 0)
        m_outputError = errno;
}

void StationRun::RunBatch(const std::vector<BatchSocket>& batch)
{
    // A station of one waits for its fixture to be plugged back in, as it always has; a
    // fixture's batch waits for its sockets only as long as --wait says.
    const WaitPolicy policy = PolicyOf(m_options, m_runs.size() == 1);
    std::vector<UnitRequest> requests;
    for (const BatchSocket& socket : batch)
    {
        UnitRequest request = m_runs[socket.socket].prepared.request;
        request.unit = socket.unit;
        request.batch = m_rules.BatchNumber();
        requests.push_back(request);
    }
    RelayedInterrupts relayed;
    // One listing for the batch's first looks; a station of one looks for itself, as it always
    // has.
    const std::shared_ptr<const PortList> listed = batch.size() > 1 ? PortsNow(m_context.tableRoot)
                                                                    : nullptr;
    RunUnitsTogether(
        batch.size(),
        [&](std::size_t i, std::uint32_t attempt)
        {
            return RunSocketAttempt(m_runs[batch[i].socket], requests[i], attempt, policy, relayed,
                                    m_context, m_errLock, listed);
        },
        m_options.retries, WatchForRunsTogether(m_interrupts, relayed),
        [&](std::size_t i, std::uint32_t attempt, const UnitResult& unit, bool last)
        {
            if (last)
                return Ended(batch[i], requests[i], unit, attempt, relayed);
            SocketRun& run = m_runs[batch[i].socket];
            run.unit = unit;
            const std::lock_guard<std::mutex> lock(m_errLock);
            if (!RecordKept(m_options, unit, m_context))
                m_recordFailed = true;
            SayTriedAgain(OneSocket() ? std::string() : run.given,
                          SocketResult(run, 0, "", m_context), attempt, m_context);
        });
    for (std::string& changed : m_changed)
        changed.clear();
    const StationCounts counts = m_rules.EndBatch();
    // A signal during the batch: every started socket has finished and been recorded.
    if (const int pending = m_interrupts.Pending(); pending != 0)
        m_interrupted = pending;
    if (!OneSocket() && !m_options.json)
        m_context.out << "batch " << std::to_string(m_rules.BatchNumber()) << ": done "
                      << std::to_string(counts.done) << ", partial "
                      << std::to_string(counts.partial) << ", failed "
                      << std::to_string(counts.failed) << "\n";
}

void StationRun::DropTypedAhead()
{
    if (!m_context.interactive)
        return;
    const std::vector<std::string> dropped = m_units->DropEndedBefore(
        std::chrono::steady_clock::now());
    for (const std::string& line : dropped)
    {
        const std::string label = CleanUnitLabel(line);
        if (OneSocket())
            // A scan while the unit was programmed may be meant for the sensor still in the
            // fixture, or the next one: taken as neither, it is scanned again.
            Say(m_context, TextIn(TextLanguage::User,
                                  N_("discarded \"%s\", typed while the unit was being "
                                     "programmed: scan it again once the next sensor is in"),
                                  {ShownUnitLine(label)}));
        else if (!label.empty())
            Refuse(ShownUnitLine(label),
                   TextIn(TextLanguage::User,
                          N_("the fixture still holds the units being programmed; scan it "
                             "again once the batch has ended")));
    }
}

bool StationRun::Flushed(const std::string& sentNote)
{
    errno = 0;
    m_context.out.flush();
    if (m_context.out)
        return true;
    const int outputError = m_outputError != 0 ? m_outputError : errno;
    // Nobody reads the lines: the station stops after this batch, saying what reached the
    // sensors, as program does.
    m_outputLost = true;
    StatusAfterOutput(CliRunResult{kExitDone, sentNote}, false, outputError, m_context);
    return false;
}

int StationRun::Status() const
{
    const StationCounts& counts = m_rules.Counts();
    if (counts.partial > 0 || m_deviceFailed)
        return kExitWriteFailed;
    if (m_interrupted)
        return m_interrupted;
    if (m_recordFailed)
        return kExitRecordFailed;
    return m_outputLost ? kExitOutputFailed : kExitDone;
}

int StationRun::Run()
{
    m_units.emplace(*m_context.in);
    for (;;)
    {
        Prompt();
        std::string line;
        const UnitLines::Next next = m_units->Take(line, m_interrupts);
        if (next == UnitLines::Next::Interrupted)
        {
            m_interrupted = m_interrupts.Pending();
            if (m_context.interactive)
                m_context.err << "\n";
            break;
        }
        const std::uint32_t before = m_rules.BatchNumber();
        if (next == UnitLines::Next::End)
        {
            // The sockets filled so far, then the summary.
            if (const std::optional<std::vector<BatchSocket>> batch = m_rules.Start(false))
            {
                RunBatch(*batch);
                Flushed(m_sentNotes);
            }
            break;
        }
        Take(line);
        if (m_rules.BatchNumber() == before)
        {
            if (!Flushed(m_sentNotes))
                break;
            continue;
        }
        const bool flushed = Flushed(m_sentNotes);
        m_sentNotes.clear();
        if (!flushed)
            break;
        DropTypedAhead();
        if (m_interrupted)
            break;
        if (m_recordFailed)
        {
            Say(m_context, TextIn(TextLanguage::User,
                                  N_("the station stops: the record asked for with --record "
                                     "cannot be written")));
            break;
        }
    }

    // Whatever the locale, the counts as digits alone.
    const StationCounts& counts = m_rules.Counts();
    const int status = Status();
    if (m_options.json)
        m_context.out << R"({"summary": true, "done": )" << std::to_string(counts.done)
                      << R"(, "partial": )" << std::to_string(counts.partial) << R"(, "failed": )"
                      << std::to_string(counts.failed) << R"(, "exit_code": )"
                      << std::to_string(status) << "}\n";
    else
        m_context.out << "summary: done " << std::to_string(counts.done) << ", partial "
                      << std::to_string(counts.partial) << ", failed "
                      << std::to_string(counts.failed) << "\n";
    return status;
}

void SayNoSummary(const CliOptions& options, int status, CliContext& context)
{
    // Standard output stays JSON: the summary of a station that programmed nothing.
    if (options.json)
        context.out << R"({"summary": true, "done": 0, "partial": 0, "failed": 0, "exit_code": )"
                    << std::to_string(status) << "}\n";
}
} // namespace

int RunStation(const CliOptions& options, CliContext& context)
{
    std::vector<SocketRun> runs;
    if (const BothTexts unread = SocketRunsOf(options, runs); !unread.Empty())
    {
        Say(context, unread.told);
        context.err << UsageText();
        SayNoSummary(options, kExitUsage, context);
        return kExitUsage;
    }
    // Several --port: each its own socket, named by its place from 1, in the lines as in the
    // records.
    if (!options.fixture && runs.size() > 1)
        for (std::size_t i = 0; i < runs.size(); ++i)
        {
            runs[i].given = std::to_string(i + 1);
            runs[i].socket = runs[i].given;
        }
    Prepared& first = runs.front().prepared;
    if (first.refusal.Empty() && UnitCommand(first.request).empty())
        first.refusal = InBoth(kInvalidThresholdText);
    if (!first.refusal.Empty())
    {
        SayRefusal(options, first.refusal, context);
        SayNoSummary(options, kExitUsage, context);
        return kExitUsage;
    }
    if (runs.size() > 1)
        if (const BothTexts repeated = RepeatedPorts(runs, *PortsNow(context.tableRoot));
            !repeated.Empty())
        {
            Say(context, repeated.told);
            context.err << UsageText();
            SayNoSummary(options, kExitUsage, context);
            return kExitUsage;
        }
    if (context.in == nullptr)
    {
        Say(context, TextIn(TextLanguage::User, N_("station: no input to read the units from")));
        SayNoSummary(options, kExitUsage, context);
        return kExitUsage;
    }
    return StationRun(options, context, std::move(runs)).Run();
}
