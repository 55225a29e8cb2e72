#pragma once

// program and zero: what the command line asks, the command, the port chosen (and waited for),
// the device operation, its record, and what is said about it.

#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliResult.h"
#include "cli/CliRun.h"
#include "cli/PortWait.h"
#include "cli/StoredSettings.h"
#include "device/OperationRecord.h"

// The request and the command, or why there is none (a usage error).
struct Prepared
{
    CliRequest request;
    std::vector<unsigned char> bytes;
    RecordedRequest recorded;
    BothTexts refusal; // why nothing can be sent; empty when it can
};

Prepared Prepare(const CliOptions& options);

// Says why nothing can be sent, with the usage where an option is missing.
void SayRefusal(const CliOptions& options, const Prepared& prepared, CliContext& context);

// Where records go: the programs' own file, the one asked for, or none.
struct RecordTarget
{
    bool keep = true;
    bool asked = false; // --record FILE: failing to write it is exit 8
    std::string path;
};

RecordTarget TargetOf(const CliOptions& options);

// Appends the attempt's record; false when one asked for could not be written.
bool KeepRecord(const RecordTarget& target, const Prepared& prepared, const Attempt& attempt,
                const std::optional<std::string>& unit, CliContext& context);

// The attempt as the result tarvex-cli prints, with its status before the record is counted.
OperationResult ResultOf(const Prepared& prepared, const Attempt& attempt, int interrupted,
                         const std::string& interruptedBy);

// One operation, its result on standard output, why it failed on standard error, and the exit
// status with what reached the sensor.
CliRunResult RunOperation(const CliOptions& options, CliContext& context);
