// A reason on one line, as a record's error and a station's line give it: the same rule for both.

#include <gtest/gtest.h>

#include <string>

#include "common/Texts.h"

TEST(Texts, AReasonOnOneLineJoinsItsLinesOnceAndSentencesWithASpace)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"one line", "cannot open COM3", "cannot open COM3"},
        {"LF, CR LF and CR alone", "a\nb\r\nc\rd", "a; b; c; d"},
        {"a run of breaks is one", "a\n\n\r\n\nb", "a; b"},
        {"a sentence's full stop", "The port is gone.\nPlug it in again.",
         "The port is gone. Plug it in again."},
        {"after a blank", "the bytes: \n40 F2", "the bytes: 40 F2"},
        {"breaks at either end", "\r\nwrite failed\n", "write failed"},
        {"only breaks", "\n\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, OneLine(c.text)) << c.name;
}
