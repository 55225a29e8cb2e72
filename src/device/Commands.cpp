#include "device/Commands.h"

#include "common/Texts.h"

const char* const kInvalidThresholdText = N_("Invalid Trigger Value.");

namespace
{
const unsigned char kLeadByte = 0x40;
const unsigned char kProgramCode = 0xF2;
const unsigned char kZeroCode = 0xA7;
const unsigned char kRange12g = 0x01;
const unsigned char kRange4g = 0x00;

const std::uint32_t kLargestThreshold = 0xFFFF;

// The C locale's white space, whatever locale the process runs in.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

ProgramCommand BuildProgramCommand(std::uint16_t threshold, bool range12g)
{
    return {kLeadByte, kProgramCode, static_cast<unsigned char>(threshold >> 8),
            static_cast<unsigned char>(threshold & 0xFF), range12g ? kRange12g : kRange4g};
}

ZeroCommand BuildZeroCommand()
{
    return {kLeadByte, kZeroCode};
}

std::optional<std::uint16_t> ParseThreshold(const std::string& text)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;

    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }

    if (pos == text.size())
        return std::nullopt;

    // Stopping as soon as the value leaves the field's range keeps the sum small, so a run of
    // digits of any length cannot overflow it.
    std::uint32_t value = 0;
    for (; pos < text.size(); ++pos)
    {
        if (!IsDigit(text[pos]))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
        if (value > kLargestThreshold)
            return std::nullopt;
    }

    // The device must get the threshold that was typed; a negative one has no such form.
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}
