#pragma once

// program, zero and station: what the command line asks, the port chosen (and waited for), the
// device operation, its record, and what is said about it.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

// program and zero: one operation, its result on standard output, why it failed on standard
// error, and the exit status.
int RunOperation(const CliOptions& options, CliContext& context);

// station: one operation per line of context.in, a line per unit and a summary on standard
// output.
int RunStation(const CliOptions& options, CliContext& context);
