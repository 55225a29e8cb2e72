#pragma once

// tarvex-cli records: the record files printed, merged, filtered and summed up.

#include "cli/CliOptions.h"
#include "cli/CliRun.h"

int RunRecords(const CliOptions& options, CliContext& context);
