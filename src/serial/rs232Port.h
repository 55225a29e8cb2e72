#pragma once

// What the link keeps of an open port in the platform's own types. Inside serial only: no floor
// above sees a termios record or a Windows handle.

#include "serial/SerialPlatform.h"
#include "serial/rs232.h"

struct rs232::Port
{
    PortHandle m_handle = kInvalidPortHandle;
    LineSettings m_lineSettings{};
    PortTimeouts m_timeouts{};
};
