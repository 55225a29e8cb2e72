/*
 * Translates outcomes and failure kinds to the fixed words used in records, and back. Each lookup
 * by name runs its candidates through the matching naming function, so the words are spelled in
 * one place and both directions agree.
 */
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
    // Interrupted is left out because it shares the word "failed"; reading a record back therefore
    // yields Failed for both.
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

namespace
{
// RecordFailureNamed searches only this list: a new kind must be added here as well as to the
// switch, or its word is written but not recognised when read.
constexpr RecordFailure kRecordFailures[] = {RecordFailure::NotFound,   RecordFailure::Denied,
                                             RecordFailure::Busy,       RecordFailure::SetupFailed,
                                             RecordFailure::Unplugged,  RecordFailure::WriteFailed,
                                             RecordFailure::Interrupted};
} // namespace

const char* RecordFailureName(RecordFailure failure)
{
    switch (failure)
    {
    case RecordFailure::NotFound: return "not_found";
    case RecordFailure::Denied: return "denied";
    case RecordFailure::Busy: return "busy";
    case RecordFailure::SetupFailed: return "setup_failed";
    case RecordFailure::Unplugged: return "unplugged";
    case RecordFailure::WriteFailed: return "write_failed";
    case RecordFailure::Interrupted: break;
    }
    return "interrupted";
}

std::optional<RecordFailure> RecordFailureNamed(std::string_view name)
{
    for (const RecordFailure failure : kRecordFailures)
        if (name == RecordFailureName(failure))
            return failure;
    return std::nullopt;
}
