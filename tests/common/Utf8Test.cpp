// Every text from outside is taken as UTF-8 the same way: well-formed sequences kept, each byte
// of anything else one replacement character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Utf8.h"

TEST(Utf8, WellFormedSequencesAreKeptAndEveryOtherByteIsReplaced)
{
    const char32_t R = 0xFFFD;
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<char32_t> decoded;
    };
    // Malformed input gives one U+FFFD per byte, not per sequence: the overlong C0 AF gives two.
    // In the cut-short case E2 82 gives two and the A after them is kept. Its literal is split
    // because A is a hex digit and would otherwise be read as part of the \x82 escape.
    const Case cases[] = {
        {"ASCII", "A1", {U'A', U'1'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"a genuine replacement character", "\xEF\xBF\xBD", {R}},
        {"overlong slash", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"beyond Unicode", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"cut short, then ASCII", "\xE2\x82" "A", {R, R, U'A'}},
        {"stray continuation", "\x80", {R}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.decoded, DecodeUtf8(c.text)) << c.name;
        std::string encoded;
        // Encodes the decoded text again for the checks below. A sequence length of 0 marks
        // malformed bytes, and the assertion then leaves the test before adding 0 to pos could
        // loop forever.
        for (const char32_t cp : DecodeUtf8(c.text))
            AppendUtf8(cp, encoded);
        // What comes out is always well-formed.
        for (std::size_t pos = 0; pos < encoded.size(); pos += Utf8SequenceLength(encoded, pos))
            ASSERT_NE(0u, Utf8SequenceLength(encoded, pos)) << c.name;
        // A character for each code point, whatever its length in bytes.
        EXPECT_EQ(c.decoded.size(), Utf8Length(encoded)) << c.name;
    }
}

TEST(Utf8, ControlsAndWhatMakesATextReadAsAnotherAreNoText)
{
    // Mostly the ends of ranges: 0x80 to 0x9F, the line and paragraph separators, and the
    // bidirectional controls 0x202A to 0x202E and 0x2066 to 0x2069, which can reorder displayed
    // text.
    const char32_t controls[] = {0x00, 0x0A,   0x1B,   0x1F,   0x7F,   0x80,   0x9B,
                                 0x9F, 0x2028, 0x2029, 0x202A, 0x202E, 0x2066, 0x2069};
    for (const char32_t c : controls)
        EXPECT_TRUE(IsControlCharacter(c)) << std::hex << static_cast<unsigned long>(c);
    // Several are direct neighbours of those ranges, such as 0xA0 after 0x9F and 0x2065 before
    // 0x2066, so a bound off by one fails here.
    const char32_t text[] = {U' ',   U'~',   0xA0,   0xE9,   0x2027, 0x202F,
                             0x2065, 0x206A, 0x3000, 0xFFFD, 0x1F600};
    for (const char32_t c : text)
        EXPECT_FALSE(IsControlCharacter(c)) << std::hex << static_cast<unsigned long>(c);
}
