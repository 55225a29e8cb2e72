/*
 * Stands in for the platform layer by recording each call in one global object and answering from
 * the flags that a test has set there. The functions of serial_platform append to the call list,
 * and those that can be refused pass their flag through Answer, which also keeps the reason for
 * LastSystemError. Tests reach the same object through Fake and must call ResetFake first, since
 * its state lasts until then. No port is touched and no time passes.
 */
#include "FakeSerialPlatform.h"

namespace
{
FakePlatform g_fake;

// The answer of a call that may fail, with the reason LastSystemError then gives.
bool Answer(bool fails, const char* call)
{
    // The reason is written only on a refusal, so a later success leaves the earlier text in
    // place.
    if (fails)
        g_fake.lastSystemError = std::string(call) + " refused";
    return !fails;
}
} // namespace

FakePlatform& Fake()
{
    return g_fake;
}

void ResetFake()
{
    // Assigning a fresh object restores the defaults, including the handle counter at 100.
    g_fake = FakePlatform{};
}

namespace serial_platform
{
PortHandle OpenPort(const std::string&)
{
    g_fake.calls.emplace_back("OpenPort");
    // Counting up gives each open its own number, so a test can tell which of two handles was
    // closed.
    return g_fake.nextHandle++;
}

bool ReadLineSettings(PortHandle, LineSettings&)
{
    g_fake.calls.emplace_back("ReadLineSettings");
    return Answer(g_fake.readSettingsFails, "ReadLineSettings");
}

bool SelectPortEvents(PortHandle)
{
    g_fake.calls.emplace_back("SelectPortEvents");
    return Answer(g_fake.selectEventsFails, "SelectPortEvents");
}

bool ApplyLineSettings(PortHandle, LineSettings&, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t)
{
    g_fake.calls.emplace_back("ApplyLineSettings");
    return Answer(g_fake.applySettingsFails, "ApplyLineSettings");
}

bool ApplyTimeouts(PortHandle, const PortTimeouts& timeouts)
{
    g_fake.calls.emplace_back("ApplyTimeouts");
    // Kept before the answer, so a refused record can be inspected as well.
    g_fake.lastTimeouts = timeouts;
    return Answer(g_fake.applyTimeoutsFails, "ApplyTimeouts");
}

bool WriteByte(PortHandle, unsigned char byte, const PortTimeouts&)
{
    g_fake.calls.push_back("WriteByte " + std::to_string(byte));
    return true;
}

bool ReadBytes(PortHandle, unsigned char*, std::uint32_t, std::uint32_t& bytesRead,
               const PortTimeouts&)
{
    g_fake.calls.emplace_back("ReadBytes");
    // Success with no bytes: a read in which nothing arrived.
    bytesRead = 0;
    return true;
}

void ClosePort(PortHandle handle)
{
    g_fake.calls.emplace_back("ClosePort");
    g_fake.closed.push_back(handle);
}

void SleepMilliseconds(std::int32_t milliseconds)
{
    g_fake.calls.push_back("SleepMilliseconds " + std::to_string(milliseconds));
}

std::string LastSystemError()
{
    return g_fake.lastSystemError;
}

int LastSystemErrorCode()
{
    return 0;
}
} // namespace serial_platform
