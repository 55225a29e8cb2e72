#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

using ProgramCommand = std::array<unsigned char, 5>;
using ZeroCommand = std::array<unsigned char, 2>;

// 40 F2, the threshold big-endian, then 01 for the 12 g range or 00.
ProgramCommand BuildProgramCommand(std::uint16_t threshold, bool range12g);

// 40 A7.
ZeroCommand BuildZeroCommand();

// What both programs say of a threshold that ParseThreshold refuses.
extern const char* const kInvalidThresholdText;

// The threshold as typed: optional leading white space, an optional sign, then base-10 digits
// to the very end. Empty when the text is no number or the 16-bit field cannot carry it.
std::optional<std::uint16_t> ParseThreshold(const std::string& text);
