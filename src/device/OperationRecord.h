#pragma once

// The record of one unit's run, the same from every front end: what was asked, the port as the
// system describes it, and how the run ended, in English whatever the user reads.

#include "device/UnitRun.h"
#include "records/Record.h"

Record RecordOfUnit(const UnitRequest& request, const UnitResult& result);

// The kind of failure the record names: none when done. A run in which no port could be tried
// (a fixture's socket not connected) is not_found.
std::optional<RecordFailure> FailureOfUnit(const UnitResult& result);
