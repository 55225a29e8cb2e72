// The POSIX platform layer on its own: the termios record it builds, the sleep, the bounded
// one-byte write.

#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "serial/SerialPlatform.h"
#include "support/PtyDevice.h"
#include "SerialPlatformPosix.h"

using serial_platform::posix::MakeLineSettings;
using serial_platform::posix::SameLineSettings;

namespace
{
// A record as a careless previous user might leave it: every flag set, odd control chars.
struct termios DirtySettings()
{
    struct termios settings;
    // With all bits set, a flag that MakeLineSettings forgets to clear shows up in the checks. The
    // line number 7 and the control characters of 0xFF double as marks for the fields that it has
    // to leave alone.
    std::memset(&settings, 0xFF, sizeof settings);
    settings.c_line = 7;
    return settings;
}

// The codes handed to MakeLineSettings, followed by the flags expected back. Each expected value
// is compared under the mask of its own group of bits.
struct ShapeCase
{
    std::int32_t dataBits, parity, stopBits;
    tcflag_t size, parityFlags, stopFlag;
};

// Stop code 0 means one stop bit and 2 means two. Code 1 has no row here because it is refused, as
// a later test checks.
const ShapeCase kShapes[] = {
    {8, 0, 0, CS8, 0, 0},
    {7, 0, 0, CS7, 0, 0},
    {6, 0, 0, CS6, 0, 0},
    {5, 0, 0, CS5, 0, 0},
    {8, 1, 0, CS8, PARENB | PARODD, 0},          // odd
    {8, 2, 0, CS8, PARENB, 0},                   // even
    {8, 3, 0, CS8, PARENB | CMSPAR | PARODD, 0}, // mark
    {8, 4, 0, CS8, PARENB | CMSPAR, 0},          // space
    {7, 2, 2, CS7, PARENB, CSTOPB},              // two stop bits
};
} // namespace

TEST(PosixLineSettings, EachShapeGivesItsFlagsAndARawLineWhateverWasThereBefore)
{
    for (const ShapeCase& shape : kShapes)
    {
        SCOPED_TRACE(testing::Message() << shape.dataBits << " data bits, parity " << shape.parity
                                        << ", stop code " << shape.stopBits);
        struct termios settings = DirtySettings();
        ASSERT_TRUE(MakeLineSettings(settings, 1200, shape.dataBits, shape.parity, shape.stopBits));

        EXPECT_EQ(shape.size, settings.c_cflag & CSIZE);
        // Masking with all three parity flags checks the cleared ones too: even parity must leave
        // PARENB alone, although PARODD and CMSPAR were set before the call.
        EXPECT_EQ(shape.parityFlags, settings.c_cflag & (PARENB | PARODD | CMSPAR));
        EXPECT_EQ(shape.stopFlag, settings.c_cflag & CSTOPB);
        // The braces turn the constant into the unsigned flag type, so both sides of the
        // comparison have the same type.
        EXPECT_EQ(tcflag_t{CLOCAL | CREAD | HUPCL}, settings.c_cflag & (CLOCAL | CREAD | HUPCL));
        EXPECT_EQ(0u, settings.c_cflag & CRTSCTS);
        EXPECT_EQ(0u, settings.c_iflag &
                          (IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                           ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8));
        EXPECT_EQ(0u, settings.c_oflag & (OPOST | ONLCR | OCRNL | ONOCR | ONLRET | OFILL));
        EXPECT_EQ(0u, settings.c_lflag & (ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN));
        // With both VMIN and VTIME at 0, a read returns at once with whatever is there, and the
        // waiting has to be done elsewhere.
        EXPECT_EQ(0, settings.c_cc[VMIN]);
        EXPECT_EQ(0, settings.c_cc[VTIME]);
        // Output and input rate are separate settings in termios, hence the two checks.
        EXPECT_EQ(speed_t{B1200}, cfgetospeed(&settings));
        EXPECT_EQ(speed_t{B1200}, cfgetispeed(&settings));
        // Fields the link does not decide keep what was read from the port.
        EXPECT_EQ(7, settings.c_line);
        EXPECT_EQ(0xFF, settings.c_cc[VINTR]);
    }
}

TEST(PosixLineSettings, RatesWithAConstantAreTaken)
{
    // The termios constants are compared as such, because a B constant need not have the number of
    // its rate as its value.
    const std::pair<std::int32_t, speed_t> rates[] = {{300, B300},       {1200, B1200},
                                                      {9600, B9600},     {19200, B19200},
                                                      {115200, B115200}, {4000000, B4000000}};
    for (const auto& [baud, constant] : rates)
    {
        struct termios settings = DirtySettings();
        ASSERT_TRUE(MakeLineSettings(settings, baud, 8, 0, 0)) << baud;
        EXPECT_EQ(constant, cfgetospeed(&settings)) << baud;
        EXPECT_EQ(constant, cfgetispeed(&settings)) << baud;
    }
}

TEST(PosixLineSettings, ArgumentsWithoutATermiosSettingAreRejectedAndChangeNothing)
{
    struct Case
    {
        const char* what;
        std::int32_t baud, dataBits, parity, stopBits;
    };
    // Rate 0 does have a constant, B0, but termios takes it as a request to hang up, so it must be
    // refused as a value. 250000 lies between the constants B230400 and B460800. 264 would pass as
    // 8 if it were cut down to one byte (264 - 256 = 8). For stop bits termios has the single flag
    // CSTOPB, which leaves no way to ask for one and a half.
    const Case cases[] = {
        {"rate without constant", 1234, 8, 0, 0},
        {"rate 0 (hang up)", 0, 8, 0, 0},
        {"negative rate", -1200, 8, 0, 0},
        {"rate 250000", 250000, 8, 0, 0},
        {"4 data bits", 1200, 4, 0, 0},
        {"9 data bits", 1200, 9, 0, 0},
        {"264 data bits (8 in a byte)", 1200, 264, 0, 0},
        {"parity code 5", 1200, 8, 5, 0},
        {"parity code -1", 1200, 8, -1, 0},
        {"one and a half stop bits", 1200, 8, 0, 1},
        {"stop code 3", 1200, 8, 0, 3},
        {"stop code -1", 1200, 8, 0, -1},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, so that damage done by one refused call cannot hide in the
        // next comparison.
        struct termios settings = DirtySettings();
        // A byte copy: an assignment need not copy the padding that memcmp looks at.
        struct termios before;
        std::memcpy(&before, &settings, sizeof before);
        EXPECT_FALSE(MakeLineSettings(settings, c.baud, c.dataBits, c.parity, c.stopBits))
            << c.what;
        // Every byte as it was, padding included: a refused set-up writes nothing at all.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(0, std::memcmp(&before, &settings, sizeof settings)) << c.what;
    }
}

TEST(PosixLineSettings, ReadBackComparisonSeesEveryDecidedDifference)
{
    struct termios wanted = DirtySettings();
    ASSERT_TRUE(MakeLineSettings(wanted, 1200, 8, 0, 0));
    // Equal records must compare as equal, or the failures expected further down would prove
    // nothing.
    EXPECT_TRUE(SameLineSettings(wanted, wanted));

    struct termios differentLine = wanted;
    differentLine.c_line = 3; // not decided by the link
    EXPECT_TRUE(SameLineSettings(wanted, differentLine));

    // Each entry alters one setting that MakeLineSettings has decided. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const std::pair<const char*, void (*)(struct termios&)> changes[] = {
        {"CS7",
         [](struct termios& t)
         {
             // The size is a field of several bits, so the old value is cleared first. Setting the
             // bits of CS7 on top of CS8 would leave CS8.
             t.c_cflag = (t.c_cflag & ~CSIZE) | CS7;
         }},
        {"PARENB",
         [](struct termios& t)
         {
             t.c_cflag |= PARENB;
         }},
        {"CRTSCTS",
         [](struct termios& t)
         {
             t.c_cflag |= CRTSCTS;
         }},
        {"CSTOPB",
         [](struct termios& t)
         {
             t.c_cflag |= CSTOPB;
         }},
        {"IXON",
         [](struct termios& t)
         {
             t.c_iflag |= IXON;
         }},
        {"ICRNL",
         [](struct termios& t)
         {
             t.c_iflag |= ICRNL;
         }},
        {"OPOST",
         [](struct termios& t)
         {
             t.c_oflag |= OPOST;
         }},
        {"ICANON",
         [](struct termios& t)
         {
             t.c_lflag |= ICANON;
         }},
        {"VMIN",
         [](struct termios& t)
         {
             t.c_cc[VMIN] = 1;
         }},
        {"speed",
         [](struct termios& t)
         {
             cfsetospeed(&t, B9600);
         }},
    };
    for (const auto& [what, change] : changes)
    {
        // A new copy for each change: differences that piled up would let one that is noticed
        // cover for one that is missed.
        struct termios actual = wanted;
        change(actual);
        EXPECT_FALSE(SameLineSettings(wanted, actual)) << what;
    }
}

TEST(PosixPlatform, SleepIsNeverShorterThanAsked)
{
    for (const int ms : {1, 5, 30})
    {
        const auto start = std::chrono::steady_clock::now();
        serial_platform::SleepMilliseconds(ms);
        const auto took = std::chrono::steady_clock::now() - start;
        // The extra parentheses keep the comma of the template arguments from splitting the
        // macro's argument in two.
        EXPECT_GE((std::chrono::duration<double, std::milli>(took).count()), double(ms));
    }
    // No pause at all: a negative one taken for a huge unsigned number would last for weeks.
    const auto start = std::chrono::steady_clock::now();
    serial_platform::SleepMilliseconds(0);
    serial_platform::SleepMilliseconds(-5);
    // One second is far above what two calls that do not sleep need, yet far below the length of a
    // mistaken huge pause.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PosixPlatform, OneByteWriteToAStuffedLineFailsAtItsDeadline)
{
    PtyDevice device;
    // With O_NONBLOCK a write to a full line fails at once instead of blocking, so the wait until
    // the deadline must come from WriteByte itself. O_NOCTTY keeps the terminal from becoming the
    // controlling one of the test process.
    const int slave = open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // cppcheck-suppress resourceLeak ; a failed open has nothing to close
    ASSERT_GE(slave, 0);
    // Has to come before the timed write: with room left on the line, the byte would be taken and
    // the call would succeed.
    device.StopReadingAndFill();

    // multiplier + constant: 0 + 150 ms for this one byte.
    const PortTimeouts timeouts{0xFFFFFFFFu, 0xFFFFFFFFu, 5, 0, 150};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(serial_platform::WriteByte(slave, 0x40, timeouts));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call did wait out its 150 ms.
    EXPECT_GE((std::chrono::duration<double, std::milli>(took).count()), double(150));
    // The upper bound leaves room for a busy machine but stays under the 4000 ms that the link's
    // own time-outs allow for one byte, so a call that ignored the record it was given would be
    // noticed.
    EXPECT_LT((std::chrono::duration<double, std::milli>(took).count()), double(2000));

    close(slave);
}

TEST(PosixPlatform, OpeningAMissingNodeGivesTheInvalidHandle)
{
    EXPECT_EQ(kInvalidPortHandle, serial_platform::OpenPort("/dev/tarvex-no-such-port"));
}
