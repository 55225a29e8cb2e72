#include "device/DeviceOperation.h"

#include <utility>

#include "ports/PortList.h"
#include "serial/rs232.h"

namespace
{
const std::int32_t kBaudRate = 1200;
const std::int32_t kDataBits = 8;
const std::int32_t kNoParity = 0;
const std::int32_t kOneStopBit = 0;
const std::int32_t kByteDelayMs = 30;
} // namespace

DeviceOperationResult RunDeviceOperation(rs232& link, const std::string& portName,
                                         const std::vector<unsigned char>& command,
                                         const SettleWait& settle)
{
    DeviceOperationResult result;
    result.started = std::chrono::system_clock::now();
    const auto opened = std::chrono::steady_clock::now();
    const auto finish = [&] {
        link.Close();
        result.duration = std::chrono::steady_clock::now() - opened;
        return result;
    };

    const std::string path = kPortPathPrefix + portName;
    if (!link.Open(path, kBaudRate, kDataBits, kNoParity, kOneStopBit))
    {
        // Asked now, while whoever holds the port still holds it.
        result.outcome = DeviceOutcome::OpenFailed;
        result.failure = DiagnoseOpenFailure(path, link.Failure());
        return finish();
    }
    link.SetByteDelay(kByteDelayMs);

    if (const int interruption = settle(kDeviceSettleMs))
    {
        result.outcome = DeviceOutcome::Interrupted;
        result.interruption = interruption;
        return finish();
    }

    // Another program with the port open, even without a lock, would mix its bytes with ours:
    // what reached the sensor would be neither command. Asked as late as can be.
    std::vector<PortHolder> others = FindOtherHolders(path);
    if (!others.empty())
    {
        result.outcome = DeviceOutcome::OpenFailed;
        result.failure = HeldByOthers(path, std::move(others));
        return finish();
    }

    const std::uint32_t count = static_cast<std::uint32_t>(command.size());
    if (link.Write(command.data(), &count))
    {
        result.outcome = DeviceOutcome::Done;
        result.sent = count;
        return finish();
    }
    result.outcome = DeviceOutcome::WriteFailed;
    result.failure = DiagnoseWriteFailure(path, link.Failure(), count);
    result.sent = result.failure.sent;
    return finish();
}
