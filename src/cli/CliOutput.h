#pragma once

// What tarvex-cli prints: the port list as text or JSON, and the result of an operation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ports/PortDetails.h"
#include "ports/PortList.h"

// A JSON string literal, quotes included; bytes that are no valid UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// "40 F2 00 FA 01".
std::string HexBytes(const std::vector<unsigned char>& bytes);

// One line a port, as the window's selector shows its items.
std::string PortListText(const PortList& ports);
// One array of objects: name, description, manufacturer, vid, pid, serial, port_number, driver,
// by_id.
std::string PortListJson(const PortList& ports);

enum class Outcome
{
    Done,    // every byte went out
    Partial, // some went out, then a write failed
    Failed   // none went out
};

struct OperationResult
{
    Outcome outcome = Outcome::Failed;
    std::string port;
    std::vector<unsigned char> bytes; // the command, as meant
    std::uint32_t sent = 0;           // how many the port accepted
    std::optional<std::string> error; // the reason, when something went wrong, in English
    std::string told;                 // the same in the user's language, when it differs
    int exitCode = 0;
};

std::string OperationJson(const OperationResult& result);
