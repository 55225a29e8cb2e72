#include "cli/Station.h"

#include <cstddef>
#include <optional>
#include <string>

#include "cli/CliOperation.h"
#include "cli/CliOutput.h"
#include "cli/Interrupts.h"
#include "cli/UnitLabel.h"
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
    bool recordFailed = false;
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
        RunWith(request, wait, interrupts, context);
        rs232 link;
        const UnitResult ran = RunUnit(link, request);
        const int pending = interrupts.Pending();
        if (!RecordKept(options, ran, context))
            recordFailed = true;
        const OperationResult result = ResultOf(prepared, ran, wait, pending, interrupts.Name());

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
                        << "\n";
            break;
        case Outcome::Partial:
            ++partial;
            context.out << name << ": partial: " << OneLine(ToldOf(result)) << "\n";
            break;
        case Outcome::Failed:
        case Outcome::Interrupted:
            ++failed;
            context.out << name << ": failed: " << OneLine(ToldOf(result)) << "\n";
            break;
        }
        context.out.flush();
        // A signal during the unit: the unit is finished and recorded, then the station ends.
        if (pending || (!ran.tried && wait.Status() >= 128) ||
            (ran.tried && ran.outcome == Outcome::Interrupted))
        {
            interrupted = pending ? pending : (ran.tried ? ran.interruption.status : wait.Status());
            break;
        }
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
    if (partial > 0 || failed > 0)
        return kExitWriteFailed;
    if (interrupted)
        return interrupted;
    if (recordFailed)
        return kExitRecordFailed;
    return kExitDone;
}
