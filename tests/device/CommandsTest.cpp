/*
 * Checks the exact bytes of both commands: the program command, built from a threshold and a range
 * flag for each row of a table, and the zero command, which takes no input.
 */
#include "device/Commands.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

TEST(Commands, ProgramAndZeroBytes)
{
    struct Row
    {
        std::uint16_t threshold;
        bool range12g;
        ProgramCommand bytes;
    };
    // The threshold goes out high byte first: 500 is 01 F4, as 1 * 256 + 244 = 500. Swapped bytes
    // would show at once in 256, which is 01 00.
    const Row rows[] = {
        {250, true, {0x40, 0xF2, 0x00, 0xFA, 0x01}},
        {250, false, {0x40, 0xF2, 0x00, 0xFA, 0x00}},
        {500, false, {0x40, 0xF2, 0x01, 0xF4, 0x00}},
        {500, true, {0x40, 0xF2, 0x01, 0xF4, 0x01}},
        {0, false, {0x40, 0xF2, 0x00, 0x00, 0x00}},
        {256, true, {0x40, 0xF2, 0x01, 0x00, 0x01}},
        {600, true, {0x40, 0xF2, 0x02, 0x58, 0x01}},
        {1000, true, {0x40, 0xF2, 0x03, 0xE8, 0x01}},
        {65535, false, {0x40, 0xF2, 0xFF, 0xFF, 0x00}},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(BuildProgramCommand(row.threshold, row.range12g), row.bytes)
            << "threshold " << row.threshold << (row.range12g ? " 12g" : " 4g");
    }

    EXPECT_EQ(BuildZeroCommand(), (ZeroCommand{0x40, 0xA7}));
}
