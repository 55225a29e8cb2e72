#pragma once

// A unit's identifier as the station reads it: a scanned label or what an operator typed.

#include <cstddef>
#include <optional>
#include <string>

// The longest identifier a record takes, in characters after cleaning.
constexpr std::size_t kUnitLabelLimit = 64;

// Control characters, a byte-order mark and whole escape sequences dropped (a scanner's or a
// terminal's), text that is no valid UTF-8 replaced, surrounding blanks and a trailing carriage
// return trimmed; never cut. Empty when nothing is left.
std::string CleanUnitLabel(const std::string& line);

// How many characters a clean label has.
std::size_t UnitLabelLength(const std::string& clean);

// Whether cleaning took out more than the blanks, tabs and line ends around the label: then the
// station says so, as the record differs from what the label shows.
bool UnitLabelChanged(const std::string& line, const std::string& clean);

// The line as it was read, with its controls, a byte-order mark and invalid bytes written as
// \xNN or \uNNNN, safe to print on a terminal.
std::string ShownUnitLine(const std::string& line);
