#pragma once

// The result of program and zero as tarvex-cli presents it: the --json line, the reason as a
// person reads it, and what reached the sensor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/Outcome.h"

struct OperationResult
{
    Outcome outcome = Outcome::Failed;
    std::string port;
    std::vector<unsigned char> bytes; // the command, as meant
    std::uint32_t sent = 0;           // how many the port accepted
    std::optional<std::string> error; // the reason, when something went wrong, in English
    std::string told;                 // the same in the user's language, when it differs
    int exitCode = 0;
    // Several ports: the "socket" key, the socket's name or null.
    bool socketKey = false;
    std::optional<std::string> socket;
    // station: the "unit", "socket" and "batch" keys; with them or with --retry, "attempt".
    bool stationKeys = false;
    std::optional<std::string> unit;
    std::optional<std::uint32_t> batch;
    std::optional<std::uint32_t> attempt;
};

std::string OperationJson(const OperationResult& result);

// The reason as a person reads it.
std::string ToldOf(const OperationResult& result);

// What reached the sensor, in words for someone deciding whether to send the command again.
std::string SentNote(const OperationResult& result, bool program);
