#pragma once

// The keys of a record line in the order every program writes them, spelled out once for the
// tests that read records, and the keys of a parsed line in its order. Header-only: the caller
// links the JSON library (tarvex_records brings it).

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline const std::vector<std::string> kRecordKeysInOrder = {
    "time",        "program", "version", "host",    "user",        "operation", "port",
    "description", "vid",     "pid",     "serial",  "port_number", "range",     "threshold",
    "bytes",       "sent",    "outcome", "error",   "duration_ms", "unit",      "station",
    "socket",      "batch",   "attempt", "failure", "operator",    "seq",       "id"};

inline std::vector<std::string> KeysInOrder(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}
