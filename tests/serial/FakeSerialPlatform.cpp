#include "FakeSerialPlatform.h"

namespace
{
FakePlatform g_fake;
}

FakePlatform& Fake()
{
    return g_fake;
}

void ResetFake()
{
    g_fake = FakePlatform{};
}

namespace serial_platform
{
PortHandle OpenPort(const std::string&)
{
    g_fake.calls.emplace_back("OpenPort");
    return g_fake.nextHandle++;
}

bool ReadLineSettings(PortHandle, LineSettings&)
{
    g_fake.calls.emplace_back("ReadLineSettings");
    return !g_fake.readSettingsFails;
}

bool SelectPortEvents(PortHandle)
{
    g_fake.calls.emplace_back("SelectPortEvents");
    return !g_fake.selectEventsFails;
}

bool ApplyLineSettings(PortHandle, LineSettings&, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t)
{
    g_fake.calls.emplace_back("ApplyLineSettings");
    return !g_fake.applySettingsFails;
}

bool ApplyTimeouts(PortHandle, const PortTimeouts& timeouts)
{
    g_fake.calls.emplace_back("ApplyTimeouts");
    g_fake.lastTimeouts = timeouts;
    return !g_fake.applyTimeoutsFails;
}

bool WriteByte(PortHandle, unsigned char, const PortTimeouts&)
{
    g_fake.calls.emplace_back("WriteByte");
    return true;
}

bool ReadBytes(PortHandle, unsigned char*, std::uint32_t, std::uint32_t& bytesRead,
               const PortTimeouts&)
{
    g_fake.calls.emplace_back("ReadBytes");
    bytesRead = 0;
    return true;
}

void ClosePort(PortHandle handle)
{
    g_fake.calls.emplace_back("ClosePort");
    g_fake.closed.push_back(handle);
}

void SleepMilliseconds(std::int32_t)
{
    g_fake.calls.emplace_back("SleepMilliseconds");
}
} // namespace serial_platform
