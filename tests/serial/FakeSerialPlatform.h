#pragma once

// A test double of the serial platform layer (src/serial/SerialPlatform.h), linked in place of
// the POSIX one, for the failures a pseudo-terminal cannot produce: line settings rejected by
// the port, time-outs rejected, event selection failing.

#include <string>
#include <vector>

#include "serial/SerialPlatform.h"

struct FakePlatform
{
    // What the fake answers.
    bool readSettingsFails = false;
    bool selectEventsFails = false;
    bool applySettingsFails = false;
    bool applyTimeoutsFails = false;

    // What the link asked of it.
    // "OpenPort", "ReadLineSettings", ..., "WriteByte 64", "SleepMilliseconds 30", in order
    std::vector<std::string> calls;
    std::vector<PortHandle> closed; // the handles given to ClosePort
    PortTimeouts lastTimeouts{};
    std::string lastSystemError; // "<call> refused" after a call that failed
    PortHandle nextHandle = 100;
};

// The one fake, reset for each test.
FakePlatform& Fake();
void ResetFake();
