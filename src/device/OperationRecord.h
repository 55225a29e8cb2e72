#pragma once

// The record of one device operation, the same from every front end: what was asked, the port
// as the system describes it, and how the operation ended, in English whatever the user reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "device/DeviceOperation.h"
#include "ports/PortDetails.h"
#include "records/Record.h"

// What the front end asked for, beside the command's bytes.
struct RecordedRequest
{
    std::string program; // "tarvex-programmer" or "tarvex-cli"
    std::string version;
    RecordOperation operation = RecordOperation::Program;
    std::optional<std::string> range; // "4g" or "12g"; program only
    std::optional<std::uint32_t> threshold;
    std::optional<std::string> unit;
    std::optional<std::string> station;
};

// interruptedBy names what ended the settle wait ("SIGINT"), for an Interrupted result; context
// where the operation was asked for, for the remedy in the error.
Record RecordOfOperation(const RecordedRequest& request, const std::string& portName,
                         const PortDetails& details, const std::vector<unsigned char>& command,
                         const DeviceOperationResult& result, const std::string& interruptedBy = {},
                         FailureContext context = FailureContext::WindowProgram);

// The reason an operation did not end as done, on one line: the record's error, in English; in
// the user's language for what a person reads.
std::string OperationErrorText(const DeviceOperationResult& result,
                               const std::string& interruptedBy = {},
                               TextLanguage language = TextLanguage::English,
                               FailureContext context = FailureContext::WindowProgram);
