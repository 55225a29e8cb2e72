#pragma once

// program and zero on several ports at once: each port its own run of the engine on a thread of
// its own, with its own link, settle, pacing and close; the results told in the order given.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

CliRunResult RunOnPorts(const CliOptions& options, CliContext& context);
