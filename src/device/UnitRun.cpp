#include "device/UnitRun.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "device/Commands.h"
#include "device/OperationRecord.h"
#include "ports/PortList.h"
#include "serial/rs232.h"

namespace
{
const std::int32_t kBaudRate = 1200;
const std::int32_t kDataBits = 8;
const std::int32_t kNoParity = 0;
const std::int32_t kOneStopBit = 0;
const std::int32_t kByteDelayMs = 30;

// How long before the settle's end the look for other holders begins: it walks the process
// table, which takes milliseconds, and the first byte is due when the settle ends.
constexpr std::chrono::milliseconds kHolderLookAhead{50};

// The look for other programs with the port open, on a thread of its own near the settle's end,
// or at once when asked for sooner. Forgotten when the unit ends before asking.
class HolderLook
{
public:
    HolderLook(std::string path, std::chrono::steady_clock::time_point at)
        : m_path(std::move(path)), m_at(at), m_thread([this] { Look(); })
    {
    }
    HolderLook(const HolderLook&) = delete;
    HolderLook& operator=(const HolderLook&) = delete;
    ~HolderLook()
    {
        Wake(m_cancelled);
        if (m_thread.joinable())
            m_thread.join();
    }

    std::vector<PortHolder> Take()
    {
        Wake(m_due);
        m_thread.join();
        return std::move(m_holders);
    }

private:
    void Wake(bool& flag)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        flag = true;
        m_changed.notify_all();
    }
    void Look()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_until(lock, m_at, [this] { return m_due || m_cancelled; });
            if (m_cancelled)
                return;
        }
        m_holders = FindOtherHolders(m_path);
    }

    std::string m_path;
    std::chrono::steady_clock::time_point m_at;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_due = false;
    bool m_cancelled = false;
    std::vector<PortHolder> m_holders;
    std::thread m_thread; // last: it starts once the rest is ready
};

// One try at the port: open, settle, refuse a port another holds, write, diagnose, close. The
// link is closed again whatever happens.
void TryPort(rs232& link, const UnitRequest& request, UnitResult& result)
{
    result.tried = true;
    result.sent = 0;
    result.failure = PortFailure{};
    result.interruption = Interruption{};
    result.started = std::chrono::system_clock::now();
    const auto opened = std::chrono::steady_clock::now();
    const auto finish = [&](Outcome outcome)
    {
        link.Close();
        result.outcome = outcome;
        result.duration = std::chrono::steady_clock::now() - opened;
    };

    const std::string path = kPortPathPrefix + result.port.name;
    if (!link.Open(path, kBaudRate, kDataBits, kNoParity, kOneStopBit))
    {
        // Asked now, while whoever holds the port still holds it.
        result.failure = DiagnoseOpenFailure(path, link.Failure());
        return finish(Outcome::Failed);
    }
    link.SetByteDelay(kByteDelayMs);

    // Another program with the port open, even without a lock, would mix its bytes with ours:
    // what reached the sensor would be neither command. Asked as late as can be without
    // delaying the first byte.
    HolderLook holders(path, std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(kDeviceSettleMs) - kHolderLookAhead);
    Interruption settled = request.settle ? request.settle(kDeviceSettleMs) : Interruption{};
    if (settled.status != 0)
    {
        result.interruption = std::move(settled);
        return finish(Outcome::Interrupted);
    }

    std::vector<PortHolder> others = holders.Take();
    if (!others.empty())
    {
        result.failure = HeldByOthers(path, std::move(others));
        return finish(Outcome::Failed);
    }

    const std::uint32_t count = static_cast<std::uint32_t>(result.bytes.size());
    if (link.Write(result.bytes.data(), &count))
    {
        result.sent = count;
        return finish(Outcome::Done);
    }
    result.failure = DiagnoseWriteFailure(path, link.Failure(), count);
    result.sent = result.failure.sent;
    return finish(OutcomeOfFailedWrite(result.sent));
}

// The port could not be opened: nothing went out, and another try may find it.
bool OpenFailed(const UnitResult& result)
{
    return result.outcome == Outcome::Failed && result.sent == 0 &&
           result.failure.kind != PortFailureKind::WriteFailed;
}
} // namespace

std::vector<unsigned char> UnitCommand(const UnitRequest& request)
{
    if (request.operation == RecordOperation::Zero)
    {
        const ZeroCommand command = BuildZeroCommand();
        return {command.begin(), command.end()};
    }
    const std::optional<std::uint16_t> threshold = ParseThreshold(request.threshold);
    if (!threshold)
        return {};
    const ProgramCommand command = BuildProgramCommand(*threshold, request.range == "12g");
    return {command.begin(), command.end()};
}

UnitResult RunUnit(rs232& link, const UnitRequest& request)
{
    UnitResult result;
    result.bytes = UnitCommand(request);
    if (result.bytes.empty())
    {
        result.refusal = Refusal::InvalidThreshold;
        result.reason = InBoth(kInvalidThresholdText);
        return result;
    }

    link.SetReporter(request.reporter);
    link.SetProgress(request.progress);
    for (std::optional<UnitPort> port = request.port(result); port; port = request.port(result))
    {
        result.port = std::move(*port);
        TryPort(link, request, result);
        if (!OpenFailed(result))
            break;
    }
    link.SetReporter(nullptr);
    link.SetProgress(nullptr);
    if (!result.tried)
        result.refusal = Refusal::NoPort;

    // On disk before the outcome is told, and whatever becomes of it.
    if (result.tried && request.recordPath)
        result.record = AppendRecord(*request.recordPath, RecordOfUnit(request, result));
    return result;
}
