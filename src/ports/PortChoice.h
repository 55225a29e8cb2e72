#pragma once

// Which listed port a --port argument names.

#include <cstddef>
#include <string>
#include <vector>

#include "common/Texts.h"

#include "ports/PortDetails.h"
#include "ports/PortList.h"

struct PortChoice
{
    bool found = false;
    std::size_t index = 0;  // into the port list, when found
    bool ambiguous = false; // more than one port fits: a usage error, not a missing port
    std::string reason;     // why nothing was chosen, in English for --json and records
    std::string told;       // the same in the user's language, for standard error
};

// A listed name (case ignored, the first match); a link (/dev/serial/by-id/...) that leads to a
// listed port; usb:SERIAL for the one port of the adapter with that USB serial number, or
// usb:SERIAL/N for its port N; usb-path:LOCATION (case ignored) for the one port of the adapter
// plugged in there (PortDetails::location; # taken for /, as Windows writes its location
// paths), or usb-path:LOCATION/N for its port N.
PortChoice ChoosePort(const std::string& given, const PortList& ports);

// The listed ports a binding fits, each alone, in the list's order.
std::vector<std::string> PortsFitting(const std::string& binding, const PortList& ports);

// "matches N ports: A, B" for a binding that fits several ports; nothing for fewer than two.
BothTexts MatchesSeveral(const std::vector<std::string>& names);
