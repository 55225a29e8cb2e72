#pragma once

// Several units at once, each on a thread of its own, below every front end: tarvex-cli runs a
// command's ports or a station's batch through it, the station window a batch from its worker.
// The rule of another try lives here once: a unit that ended partial or failed after its port
// opened is tried again, up to so many more times, once the others have ended their attempt;
// never after the run was told to stop (an interruption), and never a port that could not be
// opened at all (missing, held, refused, or a binding that fits several ports).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/UnitRun.h"

// Whether a unit's attempt ended so that another try may help: the port opened and the write
// failed part-way or at its first byte.
bool WorthAnotherAttempt(const UnitResult& result);

// One attempt of unit index (from 0); attempt counts from 1. Runs on that unit's own thread, one
// attempt of a unit at a time; attempts of different units at the same time. It builds its own
// link and request (with request.attempt = attempt), so every attempt writes its own record.
using RunOneAttempt = std::function<UnitResult(std::size_t index, std::uint32_t attempt)>;

// Called again and again on the calling thread while attempts run: it waits a short step (a few
// milliseconds; none given: the runner waits itself) and answers true once no more attempts are to
// begin (an interruption). The attempts that run then finish all the same: telling them is the
// front end's own business (the interruption its waits watch).
using WhileUnitsRun = std::function<bool()>;

// An attempt ended, on the calling thread, after the attempt's thread is done with it: last is
// false when the unit is tried again, true for the attempt that counts. An attempt that may be
// retried is told when every unit of its round has ended (only then is it known whether the run
// was stopped meanwhile); any other as soon as it ends.
using AttemptEnded = std::function<void(std::size_t index, std::uint32_t attempt,
                                        const UnitResult& result, bool last)>;

// Runs count units at once, with up to retries more attempts each; returns once every attempt
// has ended and been told. True when whileRunning stopped the run.
bool RunUnitsTogether(std::size_t count, const RunOneAttempt& runOne, std::uint32_t retries,
                      const WhileUnitsRun& whileRunning, const AttemptEnded& onEnded);
