#pragma once

// A unit's identifier as the station reads it: a scanned label or what an operator typed.

#include <cstddef>
#include <optional>
#include <string>

// The longest identifier a record takes, in characters after cleaning.
constexpr std::size_t kUnitLabelLimit = 64;

// Control characters and whole escape sequences dropped (a scanner's or a terminal's), text
// that is no valid UTF-8 replaced, surrounding blanks and a trailing carriage return trimmed;
// never cut. Empty when nothing is left.
std::string CleanUnitLabel(const std::string& line);

// How many characters a clean label has.
std::size_t UnitLabelLength(const std::string& clean);
