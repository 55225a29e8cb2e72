// The threshold text against a plain model of its rules, and the command bytes it gives.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device/Commands.h"

namespace
{
// The rules, written out without looking at how the product does it: C-locale white space,
// an optional sign, at least one decimal digit and nothing but digits to the end, a value that
// fits 16 bits, and a minus sign only in front of zero.
std::optional<std::uint16_t> ModelThreshold(const std::string& text)
{
    const std::string blanks = " \t\n\v\f\r";
    std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string::npos)
        return std::nullopt;

    bool minus = false;
    if (text[start] == '+' || text[start] == '-')
    {
        minus = text[start] == '-';
        ++start;
    }
    const std::string digits = text.substr(start);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;

    const std::size_t firstSignificant = digits.find_first_not_of('0');
    const std::string significant = firstSignificant == std::string::npos
                                        ? "0"
                                        : digits.substr(firstSignificant);
    if (significant.size() > 5)
        return std::nullopt;
    const unsigned long value = std::stoul(significant);
    if (value > 65535 || (minus && value != 0))
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

[[noreturn]] void Disagree(const std::string& text, const char* what)
{
    std::fprintf(stderr, "threshold text of %zu bytes: %s\n", text.size(), what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint16_t> expected = ModelThreshold(text);
    const std::optional<std::uint16_t> actual = ParseThreshold(text);

    if (expected.has_value() != actual.has_value())
        Disagree(text, expected ? "refused, the rules take it" : "taken, the rules refuse it");
    if (!expected)
        return 0;
    if (*expected != *actual)
        Disagree(text, "another value than the rules give");

    for (const bool range12g : {false, true})
    {
        const ProgramCommand command = BuildProgramCommand(*actual, range12g);
        const unsigned char high = static_cast<unsigned char>(*expected / 256);
        const unsigned char low = static_cast<unsigned char>(*expected % 256);
        if (command[0] != 0x40 || command[1] != 0xF2 || command[2] != high || command[3] != low ||
            command[4] != (range12g ? 0x01 : 0x00))
            Disagree(text, "program command bytes differ from the rules");
    }
    return 0;
}
