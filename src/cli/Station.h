#pragma once

// station: one operation per line of context.in, a line per unit and a summary on standard
// output.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

int RunStation(const CliOptions& options, CliContext& context);
