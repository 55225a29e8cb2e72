#include "records/Outcome.h"

const char* OutcomeName(Outcome outcome)
{
    switch (outcome)
    {
    case Outcome::Done: return "done";
    case Outcome::Partial: return "partial";
    case Outcome::Failed:
    case Outcome::Interrupted: break;
    }
    return "failed";
}

std::optional<Outcome> OutcomeNamed(std::string_view name)
{
    for (const Outcome outcome : {Outcome::Done, Outcome::Partial, Outcome::Failed})
        if (name == OutcomeName(outcome))
            return outcome;
    return std::nullopt;
}

Outcome OutcomeOfFailedWrite(std::uint32_t sent)
{
    // A byte that went out may have changed the sensor: what it holds now is unknown.
    return sent > 0 ? Outcome::Partial : Outcome::Failed;
}
