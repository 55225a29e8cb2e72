// A unit's identifier as a station takes it from a scanner or a keyboard.

#include <gtest/gtest.h>

#include <string>

#include "station/UnitLabel.h"

TEST(UnitLabel, ControlsAndEscapeSequencesGoBlanksAreTrimmedNothingIsCut)
{
    struct Case
    {
        const char* name;
        std::string line;
        std::string label;
    };
    // Escape sequences go as a whole, with their parameters and titles, not just the ESC byte. The
    // 8-bit CSI is U+009B in UTF-8; its literal is split because the "2" after it would otherwise
    // be read as part of the hex escape.
    const Case cases[] = {
        {"plain", "SN-0001", "SN-0001"},
        {"a scanner's carriage return", "SN-0001\r", "SN-0001"},
        {"surrounding blanks", "  SN 0001 \t ", "SN 0001"},
        {"a colour sequence", "\x1b[1;32mSN-7\x1b[0m", "SN-7"},
        {"a title sequence ended by BEL", "\x1b]0;title\x07SN-8", "SN-8"},
        {"a title sequence ended by ESC \\", "\x1b]2;t\x1b\\SN-9", "SN-9"},
        {"an 8-bit CSI",
         "\xc2\x9b"
         "2JSN-10",
         "SN-10"},
        {"a cursor key", "\x1bOASN-11", "SN-11"},
        {"a stray control", "SN\x01-12", "SN-12"},
        {"a leading byte-order mark", "\xef\xbb\xbfSN-13", "SN-13"},
        {"invalid UTF-8 replaced", "SN\xff", "SN\xef\xbf\xbd"},
        {"letters of any script kept", "\xe5\x8d\x95\xe5\x85\x83-3", "\xe5\x8d\x95\xe5\x85\x83-3"},
        {"only blanks", "   \r", ""},
        {"long, kept whole", std::string(80, 'X'), std::string(80, 'X')},
    };
    // The case's name is printed on failure, since the texts themselves hold bytes that are hard
    // to read.
    for (const Case& c : cases)
        EXPECT_EQ(c.label, CleanUnitLabel(c.line)) << c.name;
    EXPECT_EQ(64u, UnitLabelLength(std::string(64, 'A')));
    // The length is in characters, not bytes: these six bytes of UTF-8 are two characters.
    EXPECT_EQ(2u, UnitLabelLength("\xe5\x8d\x95\xe5\x85\x83"));
}

// Said on the unit's line: whatever cleaning took out but the blanks and line ends around it, shown
// so that a terminal prints it and does not act on it.
TEST(UnitLabel, AChangeIsToldWithWhatWasReadShownSafely)
{
    struct Case
    {
        const char* name;
        std::string line;
        bool changed;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "SN-1", false, "SN-1"},
        {"surrounding blanks, a tab and a carriage return", " \tSN 1 \r", false,
         " \\x09SN 1 \\x0D"},
        {"a tab inside", "SN\t1", true, "SN\\x091"},
        {"a NUL",
         std::string("SN\0"
                     "1",
                     4),
         true, "SN\\x001"},
        {"an escape sequence", "\x1b[0mSN-1", true, "\\x1B[0mSN-1"},
        {"a byte-order mark", "\xef\xbb\xbfSN-1", true, "\\uFEFFSN-1"},
        {"an 8-bit CSI",
         "\xc2\x9b"
         "2JSN",
         true, "\\u009B2JSN"},
        {"invalid UTF-8", "SN\xff", true, "SN\\xFF"},
        {"letters of any script", "\xe5\x8d\x95-3", false, "\xe5\x8d\x95-3"},
    };
    for (const Case& c : cases)
    {
        // The change is judged from the raw line together with its cleaned label, so both must
        // come from the same input.
        EXPECT_EQ(c.changed, UnitLabelChanged(c.line, CleanUnitLabel(c.line))) << c.name;
        EXPECT_EQ(c.shown, ShownUnitLine(c.line)) << c.name;
    }
}
