// The link's failures that a pseudo-terminal cannot produce, over the fake platform layer.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeSerialPlatform.h"
#include "rs232Inside.h"
#include "serial/rs232.h"

namespace
{
// Resets the one global fake before the test body runs. The fake outlives a test, so without this
// a failure flag, the recorded calls or the handle counter of one test would carry over into the
// next.
class FakePlatformTest : public testing::Test
{
protected:
    void SetUp() override { ResetFake(); }
};

struct OpenFault
{
    // cppcheck-suppress unusedStructMember ; it names the test case
    const char* name;
    // A pointer to the flag that this row sets, so one test body serves all the rows.
    bool FakePlatform::*fails;
    const char* expectedError;
    std::size_t callsBeforeFailure; // platform calls up to and including the failing one
};

class OpenFaultTest : public FakePlatformTest, public testing::WithParamInterface<OpenFault>
{
};

// The counts follow the order of platform calls inside Open: two calls come first, then
// SelectPortEvents as the 3rd, ApplyLineSettings as the 4th and ApplyTimeouts as the 5th. A
// platform call added to Open ahead of these shifts the numbers. The texts are compared character
// by character.
const OpenFault kOpenFaults[] = {
    {"EventSelectionFails", &FakePlatform::selectEventsFails, "Error Accessing Port Events", 3},
    {"SettingsRejected", &FakePlatform::applySettingsFails, "Error Configureing Port", 4},
    {"TimeoutsRejected", &FakePlatform::applyTimeoutsFails, "Error Setting Port Timeout", 5},
};
} // namespace

TEST_P(OpenFaultTest, OpenFailsWithItsTextFaultsAndHoldsTheHandleUntilClose)
{
    const OpenFault& fault = GetParam();
    // The member access binds tighter than the pointer-to-member operator, so this reads as
    // Fake().*(fault.fails).
    Fake().*fault.fails = true;
    rs232 link;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    // Open stops at the refused step, so the last recorded call names it. The first row expects
    // "SelectPortEvents refused" after the path.
    EXPECT_EQ("tarvex-programmer: /dev/ttyFAKE0: " + Fake().calls.back() + " refused\n",
              testing::internal::GetCapturedStderr())
        << "one line with the failing step's reason";
    EXPECT_STREQ(fault.expectedError, link.LastError());
    EXPECT_EQ(PortFaulted, link.State());
    // The fake hands out 100 first after a reset.
    EXPECT_EQ(100, Inside(link).m_handle);
    EXPECT_EQ(fault.callsBeforeFailure, Fake().calls.size());
    EXPECT_TRUE(Fake().closed.empty()) << "the handle stays held until Close";

    link.Close();
    EXPECT_EQ(PortClosed, link.State());
    EXPECT_EQ(std::vector<PortHandle>{100}, Fake().closed);

    // A second release of the same handle would show as a second entry in the list.
    link.Close();
    EXPECT_EQ(std::vector<PortHandle>{100}, Fake().closed) << "Close in PortClosed does nothing";
}

// The row's name becomes the end of the test's name. googletest takes only letters, digits and
// underscores there, and each name once, so keep spaces out of the table.
INSTANTIATE_TEST_SUITE_P(Faults, OpenFaultTest, testing::ValuesIn(kOpenFaults),
                         [](const testing::TestParamInfo<OpenFault>& info)
                         { return std::string(info.param.name); });

// The order of writes and pauses, exactly; the pseudo-terminal tests can only see the bytes
// late, by as much as a busy machine delays the thread that reads them.
TEST_F(FakePlatformTest, WriteIsPacedWithAPauseAfterEveryByte)
{
    struct Case
    {
        std::int32_t delayMs;
        std::vector<unsigned char> bytes;
        std::vector<std::string> calls;
    };
    // The fake records bytes in decimal: 0xF2 appears as 242 and 0xFA as 250. The last byte has
    // its pause too, so n bytes give 2n calls.
    const Case cases[] = {
        {30,
         {0x40, 0xF2, 0x00, 0xFA, 0x01},
         {"WriteByte 64", "SleepMilliseconds 30", "WriteByte 242", "SleepMilliseconds 30",
          "WriteByte 0", "SleepMilliseconds 30", "WriteByte 250", "SleepMilliseconds 30",
          "WriteByte 1", "SleepMilliseconds 30"}},
        {20,
         {0x40, 0xA7},
         {"WriteByte 64", "SleepMilliseconds 20", "WriteByte 167", "SleepMilliseconds 20"}},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once for the whole test, so each case needs its own reset. It also wipes what
        // the previous case's link recorded while it was destroyed.
        ResetFake();
        rs232 link;
        ASSERT_TRUE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
        link.SetByteDelay(c.delayMs);
        // Drops the calls made by Open, which leaves exactly those of Write to compare.
        Fake().calls.clear();
        const auto count = static_cast<std::uint32_t>(c.bytes.size());
        EXPECT_TRUE(link.Write(c.bytes.data(), &count));
        EXPECT_EQ(c.calls, Fake().calls) << c.bytes.size() << " bytes at " << c.delayMs << " ms";
    }
}

TEST_F(FakePlatformTest, WriteOnALinkFaultedByRejectedSettingsIsSilentAndSendsNothing)
{
    Fake().applySettingsFails = true;
    rs232 link;
    ASSERT_FALSE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    // From here on, a single platform call by Write would show up in the list.
    Fake().calls.clear();

    const unsigned char bytes[] = {0x40, 0xA7};
    const std::uint32_t count = 2;
    EXPECT_FALSE(link.Write(bytes, &count)); // a box here would abort: this test has no app
    EXPECT_EQ(PortFaulted, link.State());
    EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(FakePlatformTest, RejectedSetTimeoutsOnAnOpenPortKeepsTheNewValueAndPortOpen)
{
    rs232 link;
    ASSERT_TRUE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    EXPECT_EQ(nullptr, link.LastError());

    // Set only after Open, which applies time-outs as well and would be refused by the same flag.
    Fake().applyTimeoutsFails = true;
    EXPECT_FALSE(link.SetTimeouts(250));
    EXPECT_STREQ("Error Setting Port Timeout", link.LastError());
    EXPECT_EQ(PortOpen, link.State());
    EXPECT_EQ(250u, link.ReadTimeout());
    // The record was filled before it was rejected.
    EXPECT_EQ(250u, Fake().lastTimeouts.readTotalTimeoutConstant);
}

TEST_F(FakePlatformTest, TimeoutRecordHasTheLinksValues)
{
    rs232 link;
    ASSERT_TRUE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    const PortTimeouts& applied = Fake().lastTimeouts;
    EXPECT_EQ(0xFFFFFFFFu, applied.readIntervalTimeout);
    EXPECT_EQ(0xFFFFFFFFu, applied.readTotalTimeoutMultiplier);
    EXPECT_EQ(5u, applied.readTotalTimeoutConstant);
    EXPECT_EQ(1000u, applied.writeTotalTimeoutMultiplier);
    // With the multiplier counted per byte, one byte may take 1000 + 3000 = 4000 ms.
    EXPECT_EQ(3000u, applied.writeTotalTimeoutConstant);
    EXPECT_EQ(0, std::memcmp(&applied, &Inside(link).m_timeouts, sizeof applied));
}

TEST_F(FakePlatformTest, SuccessfulOpenAfterRejectedTimeoutsKeepsTheEarlierText)
{
    rs232 link;
    Fake().applyTimeoutsFails = true;
    ASSERT_FALSE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    // The link still holds handle 100 at this point. The next Open has to close it first and then
    // gets 101, because the fake counts upwards.
    Fake().applyTimeoutsFails = false;

    EXPECT_TRUE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    EXPECT_EQ(PortOpen, link.State());
    EXPECT_STREQ("Error Setting Port Timeout", link.LastError());
    EXPECT_EQ(std::vector<PortHandle>{100}, Fake().closed) << "the faulted port released first";
    EXPECT_EQ(101, Inside(link).m_handle);
}

TEST_F(FakePlatformTest, DestroyingAFaultedLinkReleasesItsHandle)
{
    {
        // The inner scope ends the link's life before the check, with no call to Close, so the
        // release can come only from the destructor.
        rs232 link;
        Fake().selectEventsFails = true;
        ASSERT_FALSE(link.Open("/dev/ttyFAKE0", 1200, 8, 0, 0));
    }
    EXPECT_EQ(std::vector<PortHandle>{100}, Fake().closed);
}
