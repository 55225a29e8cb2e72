#pragma once

// --from-settings: the window's stored choices for what the command line leaves open.

#include <string>

#include "cli/CliOptions.h"
#include "common/Texts.h"

// What the operation works with, after the command line and the stored settings have met.
struct CliRequest
{
    std::string port;
    std::string range = "4g";
    std::string threshold;
};

// Reads the window's stored choices into what the command line left open; why not, when a
// needed one is missing, else empty. The toolkit's base must be set up (main does it for the
// whole run): the store's paths come from it.
BothTexts FillFromSettings(const CliOptions& options, CliRequest& request);
