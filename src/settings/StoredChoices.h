#pragma once

// The choices that the window stores on Exit (port, sensitivity, threshold), read as the window
// reads them, for the window and for tarvex-cli --from-settings. Reading only: nothing here
// writes the store.

#include <optional>
#include <string>

class wxConfigBase;

// The store's keys, under the group that SettingsStore opens.
extern const char* const kPortKey;
extern const char* const kSensitivityKey;
extern const char* const kThresholdKey;

// The stored sensitivity: 1 is the 12g range; the window leaves any other number alone.
constexpr long kSensitivity4g = 0;
constexpr long kSensitivity12g = 1;

struct StoredChoices
{
    std::optional<std::string> port;      // verbatim, UTF-8
    std::optional<long> sensitivity;      // when it is stored as a number
    std::optional<std::string> threshold; // verbatim, UTF-8
};

StoredChoices ReadStoredChoices(const wxConfigBase& store);
