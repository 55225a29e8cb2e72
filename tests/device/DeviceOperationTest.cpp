// The one operation under both programs, against a pseudo-terminal whose master side plays the
// sensor: what reaches it, the settle wait before the first byte, and each outcome with the port
// closed again when it returns.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <optional>

#include <nlohmann/json.hpp>

#include "device/UnitRun.h"
#include "serial/rs232.h"
#include "support/PtyDevice.h"
#include "support/RecordKeys.h"
#include "support/TempDir.h"

namespace
{
using std::chrono::milliseconds;

const std::vector<unsigned char> kProgram{0x40, 0xF2, 0x00, 0xFA, 0x01};

// The engine's run of one unit on the port at path, without a record: 40 F2 00 FA 01 for a
// program, 40 A7 for zero.
UnitResult RunOn(rs232& link, const std::string& path, const std::vector<unsigned char>& command,
                 const SettleWait& settle, LinkReporter reporter = {})
{
    UnitRequest request;
    request.operation = command.size() == 2 ? RecordOperation::Zero : RecordOperation::Program;
    request.range = "12g";
    request.threshold = "250";
    request.port = [path](const UnitResult& result) -> std::optional<UnitPort>
    {
        if (result.tried)
            return std::nullopt;
        return UnitPort{path, {}};
    };
    request.settle = settle;
    request.reporter = std::move(reporter);
    return RunUnit(link, request);
}

// A settle wait that records what it was asked and returns as told.
struct SettleProbe
{
    int answer = 0;
    unsigned long askedMs = 0;
    int calls = 0;
    SettleWait Wait()
    {
        return [this](unsigned long ms)
        {
            askedMs = ms;
            ++calls;
            return Interruption{answer, answer != 0 ? "SIGINT" : ""};
        };
    }
};
} // namespace

TEST(DeviceOperation, TheCommandReachesTheDeviceAfterTheSettleWaitAndThePortIsClosedAgain)
{
    PtyDevice device;
    rs232 link;
    const auto start = std::chrono::steady_clock::now();
    const UnitResult result = RunOn(link, device.SlavePath(), kProgram,
                                    [](unsigned long ms)
                                    {
                                        std::this_thread::sleep_for(milliseconds(ms));
                                        return Interruption{};
                                    });

    EXPECT_EQ(Outcome::Done, result.outcome);
    EXPECT_EQ(5u, result.sent);
    ASSERT_TRUE(device.WaitForReceived(5));
    EXPECT_EQ(kProgram, device.ReceivedBytes());
    // 1200 baud 8N1, whatever the port held before.
    EXPECT_EQ(std::make_pair(1200u, 1200u), device.LineSpeeds());
    // No byte before the settle time, and 30 ms after each byte before the port closes.
    EXPECT_GE(device.Received().front().time - start, milliseconds(500));
    EXPECT_GE(result.duration, milliseconds(500 + 5 * 30));
    EXPECT_EQ(PortClosed, link.State());
    EXPECT_TRUE(PortIsFree(device.SlavePath()));
}

TEST(DeviceOperation, AnInterruptedSettleWaitSendsNothingAndClosesThePort)
{
    PtyDevice device;
    rs232 link;
    SettleProbe settle;
    settle.answer = 130;
    const UnitResult result = RunOn(link, device.SlavePath(), {0x40, 0xA7}, settle.Wait());

    EXPECT_EQ(Outcome::Interrupted, result.outcome);
    EXPECT_EQ(130, result.interruption.status);
    EXPECT_EQ(500u, settle.askedMs);
    EXPECT_EQ(0u, result.sent);
    EXPECT_FALSE(device.WaitForReceived(1, milliseconds(300)));
    EXPECT_EQ(PortClosed, link.State());
    EXPECT_TRUE(PortIsFree(device.SlavePath()));
}

TEST(DeviceOperation, AMissingPortFailsToOpenWithItsReasonAndNoSettleWait)
{
    rs232 link;
    SettleProbe settle;
    const UnitResult result = RunOn(link, "/dev/tarvex-no-such-port", kProgram, settle.Wait());

    EXPECT_EQ(Outcome::Failed, result.outcome);
    EXPECT_EQ(PortFailureKind::Gone, result.failure.kind);
    EXPECT_EQ("/dev/tarvex-no-such-port", result.failure.port);
    EXPECT_EQ(0, settle.calls);
    EXPECT_EQ(PortClosed, link.State());
}

TEST(DeviceOperation, AnUnplugAfterTwoBytesIsAWriteFailureThatCountsThem)
{
    // The link says so once, in its own words; the front end shows it.
    int reports = 0;
    const LinkReporter count = [&reports](const std::string&, const std::string&)
    {
        ++reports;
    };
    RunUntilUnpluggedInTime(3,
                            [&]
                            {
                                reports = 0;
                                PtyDevice device;
                                device.UnplugAfter(2);
                                rs232 link;
                                SettleProbe settle;
                                const UnitResult result = RunOn(link, device.SlavePath(), kProgram,
                                                                settle.Wait(), count);
                                if (device.UnpluggedLate())
                                    return true;
                                EXPECT_EQ(Outcome::Partial, result.outcome);
                                EXPECT_EQ(PortFailureKind::WriteFailed, result.failure.kind);
                                EXPECT_EQ(2u, result.sent);
                                EXPECT_EQ(2u, result.failure.sent);
                                EXPECT_EQ(5u, result.failure.total);
                                EXPECT_EQ(1, reports);
                                EXPECT_EQ(PortClosed, link.State());
                                return false;
                            });
}

TEST(DeviceOperation, AnotherProgramWithThePortOpenWithoutALockGetsNoByteAndIsNamed)
{
    PtyDevice device;
    // A program that simply opened the port, as a terminal program does: no lock, no exclusive
    // mode. It is the one process that sleeps with the port open.
    const pid_t other = ::fork();
    ASSERT_NE(-1, other);
    if (other == 0)
    {
        const int fd = ::open(device.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            ::_exit(1);
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(1);
    }
    // Until the child has the port open under the name sleep.
    bool holding = false;
    for (int i = 0; i < 500 && !holding; ++i)
    {
        for (const PortHolder& holder : FindOtherHolders(device.SlavePath()))
            holding = holding || (holder.pid == other && holder.name == "sleep");
        if (!holding)
            std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(holding) << "the other program never had the port open";

    rs232 link;
    SettleProbe settle;
    const UnitResult result = RunOn(link, device.SlavePath(), kProgram, settle.Wait());
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    EXPECT_EQ(Outcome::Failed, result.outcome);
    EXPECT_EQ(PortFailureKind::Busy, result.failure.kind);
    ASSERT_EQ(1u, result.failure.holders.size());
    EXPECT_EQ(other, result.failure.holders[0].pid);
    EXPECT_NE(std::string::npos, ExplainFailure(result.failure).find("sleep"));
    EXPECT_EQ(0u, result.sent);
    EXPECT_FALSE(device.WaitForReceived(1, milliseconds(300)));
    EXPECT_EQ(PortClosed, link.State());
}

// The record the engine writes for a unit: every key in order, the socket, batch and attempt as
// the front end asked, null where it named none.
TEST(DeviceOperation, TheRecordCarriesTheSocketBatchAndAttemptAsAsked)
{
    struct Case
    {
        std::optional<std::string> socket;
        std::optional<std::uint32_t> batch;
        std::optional<std::uint32_t> attempt; // none: the request's default
        const char* tail;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt,
         R"("station":null,"socket":null,"batch":null,"attempt":1})"},
        {"S1", 1, 1, R"("station":null,"socket":"S1","batch":1,"attempt":1})"},
        {"2", std::nullopt, 3, R"("station":null,"socket":"2","batch":null,"attempt":3})"},
    };
    TempDir dir("unit-record");
    for (const Case& c : cases)
    {
        PtyDevice device;
        rs232 link;
        SettleProbe settle;
        const std::string path = dir.Path() + "/records.jsonl";
        UnitRequest request;
        request.range = "12g";
        request.threshold = "250";
        request.port = [&device](const UnitResult& result) -> std::optional<UnitPort>
        {
            if (result.tried)
                return std::nullopt;
            return UnitPort{device.SlavePath(), {}};
        };
        request.settle = settle.Wait();
        request.recordPath = path;
        request.program = "tarvex-cli";
        request.version = "1.0.0";
        request.socket = c.socket;
        request.batch = c.batch;
        if (c.socket)
            request.operatorName = "Mia Chen";
        if (c.attempt)
            request.attempt = *c.attempt;
        const UnitResult result = RunUnit(link, request);
        ASSERT_EQ(Outcome::Done, result.outcome);
        ASSERT_TRUE(result.record && result.record->ok);

        std::ifstream in(path);
        std::string line;
        std::string more;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_FALSE(std::getline(in, more)) << "one line per unit";
        EXPECT_EQ(kRecordKeysInOrder, KeysInOrder(nlohmann::ordered_json::parse(line))) << line;
        // The keys before those of who and which record (checked below).
        const std::string tail = c.tail;
        const std::string before = line.substr(0, line.find(",\"failure\":")) + "}";
        ASSERT_GE(before.size(), tail.size());
        EXPECT_EQ(tail, before.substr(before.size() - tail.size())) << line;
        const nlohmann::json parsed = nlohmann::json::parse(line);
        EXPECT_TRUE(parsed["failure"].is_null()) << line;
        EXPECT_EQ(c.socket ? nlohmann::json("Mia Chen") : nlohmann::json(), parsed["operator"]);
        EXPECT_EQ(1, parsed["seq"]) << "the first record of its file";
        EXPECT_TRUE(IsRecordId(parsed["id"].get<std::string>())) << line;
        std::remove(path.c_str());
    }
}
