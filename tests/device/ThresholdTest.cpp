/*
 * Runs ParseThreshold over a table of typed texts and compares each result with a number or with
 * no value. Together the rows fix the rules: white space may lead but not follow, one sign may
 * stand before decimal digits, and the value has to fit 0 to 65535.
 */
#include "device/Commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

TEST(Threshold, TextAsTyped)
{
    // An empty optional, so that a refused text differs from the valid threshold 0.
    const std::optional<std::uint16_t> invalid;
    struct Row
    {
        std::string text;
        std::optional<std::uint16_t> value;
    };
    // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464. The text with a NUL inside
    // is built with its length, 4, as it would otherwise end at 25 and be valid.
    const Row rows[] = {
        {"250", 250},
        {" 250", 250},
        {" \t\n\v\f\r250", 250},
        {"+250", 250},
        {"0250", 250},
        {"0000000000000000250", 250},
        {"0", 0},
        {"-0", 0},
        {"600", 600},
        {"65535", 65535},
        {"250 ", invalid},
        {"250\n", invalid},
        {"", invalid},
        {" ", invalid},
        {"+", invalid},
        {"-", invalid},
        {"+-1", invalid},
        {"- 1", invalid},
        {"abc", invalid},
        {"2.5", invalid},
        {"0x1F", invalid},
        {"1e3", invalid},
        {std::string("25\0"
                     "0",
                     4),
         invalid},
        {"\xc2\xa0"
         "250",
         invalid},
        {"\xef\xbc\x92\xef\xbc\x95\xef\xbc\x90", invalid},
        // Above what the 16-bit field carries: refused rather than cut down.
        {"65536", invalid},
        {"70000", invalid},
        {"4294967295", invalid},
        {"4294967296", invalid},
        {"18446744073709551616", invalid},
        {std::string(400, '9'), invalid},
        // A negative threshold has no 16-bit form either.
        {"-1", invalid},
        {"-250", invalid},
        {"-65535", invalid},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(ParseThreshold(row.text), row.value) << "text \"" << row.text << "\"";
    }
}
