#pragma once

// tarvex-cli records push: the records of the files sent to the line's database, once each;
// --watch keeps sending what is appended.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

int RunPush(const CliOptions& options, CliContext& context);
