#pragma once

// program and zero: what the command line asks, run by the engine with tarvex-cli's port wait,
// and its result told.

#include <string>

#include "cli/CliOptions.h"
#include "cli/CliResult.h"
#include "cli/CliRun.h"
#include "cli/PortWait.h"
#include "device/UnitRun.h"

// The engine's request as the command line and the stored settings make it (without its port
// source and settle wait), or why there is none (a usage error).
struct Prepared
{
    UnitRequest request;
    std::string port;  // as the user named it
    BothTexts refusal; // why nothing can be sent; empty when it can
};

Prepared Prepare(const CliOptions& options);

// Says why nothing can be sent, with the usage where a stored setting is missing.
void SayRefusal(const CliOptions& options, const BothTexts& refusal, CliContext& context);

// Points the request at tarvex-cli's port wait and its interruptions.
void RunWith(UnitRequest& request, PortWait& wait, InterruptSource& interrupts,
             CliContext& context);

// Says that the record could not be written; false when one asked for (--record) was not.
bool RecordKept(const CliOptions& options, const UnitResult& result, CliContext& context);

// The engine's result as tarvex-cli prints it, with its status before the record is counted;
// waitStatus is the port wait's, for a run in which no port was tried.
OperationResult ResultOf(const Prepared& prepared, const UnitResult& result, int waitStatus,
                         int interrupted, const std::string& interruptedBy);

// One operation, its result on standard output, why it failed on standard error, and the exit
// status with what reached the sensor.
CliRunResult RunOperation(const CliOptions& options, CliContext& context);
