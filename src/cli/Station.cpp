#include "cli/Station.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/CliResult.h"
#include "cli/Interrupts.h"
#include "station/UnitLabel.h"
#include "cli/UnitLines.h"
#include "common/Texts.h"
#include "device/Commands.h"
#include "serial/rs232.h"

int RunStation(const CliOptions& options, CliContext& context)
{
    Prepared prepared = Prepare(options);
    if (prepared.refusal.Empty() && UnitCommand(prepared.request).empty())
        prepared.refusal = InBoth(kInvalidThresholdText);
    if (!prepared.refusal.Empty())
    {
        SayRefusal(options, prepared.refusal, context);
        return kExitUsage;
    }
    if (context.in == nullptr)
    {
        Say(context, TextIn(TextLanguage::User, N_("station: no input to read the units from")));
        return kExitUsage;
    }

    InterruptWatch interrupts;
    UnitLines units(*context.in);
    std::size_t done = 0;
    std::size_t partial = 0;
    std::size_t failed = 0;
    // One port is one socket: each unit run is a batch of its own, as in a fixture of one.
    std::uint32_t batches = 0;
    bool deviceFailed = false; // not counting a unit that an interruption ended before its bytes
    bool recordFailed = false;
    bool outputLost = false;
    int interrupted = 0;

    for (;;)
    {
        if (context.interactive)
            context.err << TextIn(TextLanguage::User,
                                  N_("Unit (scan or type its identifier, then Enter; Ctrl-D "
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
        // The record takes the clean label: the unit's line says when it is not the one read.
        const std::string changed =
            UnitLabelChanged(line, label)
                ? "; " + TextIn(TextLanguage::User,
                                // TRANSLATORS: %1$s is what was read, %2$s the identifier kept.
                                N_("the identifier was read as \"%1$s\" and changed to \"%2$s\""),
                                {ShownUnitLine(line), label})
                : std::string();
        if (UnitLabelLength(label) > kUnitLabelLimit)
        {
            Say(context,
                TextIn(TextLanguage::User,
                       N_("a unit identifier is at most %1$s characters; this one has "
                          "%2$s. Nothing was sent; scan or type it again"),
                       {std::to_string(kUnitLabelLimit), std::to_string(UnitLabelLength(label))}));
            continue;
        }
        const std::optional<std::string> unit = label.empty() ? std::nullopt
                                                              : std::optional<std::string>(label);

        PortWait wait(prepared.port, PolicyOf(options, true), interrupts, context);
        UnitRequest request = prepared.request;
        request.unit = unit;
        request.batch = ++batches;
        RunWith(request, wait, interrupts, context);
        rs232 link;
        const UnitResult ran = RunUnit(link, request);
        const int pending = interrupts.Pending();
        if (!RecordKept(options, ran, context))
            recordFailed = true;
        const OperationResult result = ResultOf(prepared, ran, wait.Status(), pending,
                                                interrupts.Name());
        // Nothing was sent and the station ends: the interruption says more than a failure.
        const bool interruptedBefore = (!ran.tried && wait.Status() >= 128) ||
                                       (ran.tried && ran.outcome == Outcome::Interrupted);

        // Scripts read the keyword after the name and the summary, which stay as they are in
        // every language; what follows the keyword is for the people at the station.
        const std::string name = unit ? *unit : TextIn(TextLanguage::User, N_("(no identifier)"));
        switch (result.outcome)
        {
        case Outcome::Done:
            ++done;
            context.out << name << ": done: "
                        << TextIn(TextLanguage::User, N_("sent %1$s to %2$s"),
                                  {HexBytes(result.bytes), result.port})
                        << changed << "\n";
            break;
        case Outcome::Partial:
            ++partial;
            context.out << name << ": partial: " << OneLine(ToldOf(result)) << changed << "\n";
            break;
        case Outcome::Failed:
        case Outcome::Interrupted:
            ++failed;
            deviceFailed = deviceFailed || !interruptedBefore;
            context.out << name << ": failed: " << OneLine(ToldOf(result)) << changed << "\n";
            break;
        }
        errno = 0;
        context.out.flush();
        const bool lost = !context.out;
        const int outputError = errno;
        if (context.interactive && !lost)
        {
            // A scan while the unit was programmed may be meant for the sensor still in the
            // fixture, or the next one: taken as neither, it is scanned again.
            for (const std::string& dropped :
                 units.DropEndedBefore(std::chrono::steady_clock::now()))
                Say(context, TextIn(TextLanguage::User,
                                    N_("discarded \"%s\", typed while the unit was being "
                                       "programmed: scan it again once the next sensor is in"),
                                    {ShownUnitLine(CleanUnitLabel(dropped))}));
        }
        // A signal during the unit: the unit is finished and recorded, then the station ends.
        if (pending || interruptedBefore)
            interrupted = pending ? pending : (ran.tried ? ran.interruption.status : wait.Status());
        if (lost)
        {
            // Nobody reads the lines: the station stops after this unit, saying what reached it,
            // as program does.
            outputLost = true;
            StatusAfterOutput(CliRunResult{kExitDone, SentNote(result, true)}, false, outputError,
                              context);
            break;
        }
        if (interrupted)
            break;
        if (recordFailed)
        {
            Say(context, TextIn(TextLanguage::User,
                                N_("the station stops: the record asked for with --record "
                                   "cannot be written")));
            break;
        }
    }

    // Whatever the locale, the counts as digits alone.
    context.out << "summary: done " << std::to_string(done) << ", partial "
                << std::to_string(partial) << ", failed " << std::to_string(failed) << "\n";
    if (partial > 0 || deviceFailed)
        return kExitWriteFailed;
    if (interrupted)
        return interrupted;
    if (recordFailed)
        return kExitRecordFailed;
    return outputLost ? kExitOutputFailed : kExitDone;
}
