/*
 * Opens a caller's link with the fixed line settings below, and sets its byte delay only once the
 * open has succeeded.
 */
#include "device/DeviceLink.h"

#include <cstdint>

#include "serial/rs232.h"

namespace
{
const std::int32_t kBaudRate = 1200;
const std::int32_t kDataBits = 8;
const std::int32_t kNoParity = 0;
const std::int32_t kOneStopBit = 0;
const std::int32_t kByteDelayMs = 30;
} // namespace

bool OpenDeviceLink(rs232& link, const std::string& path)
{
    if (!link.Open(path, kBaudRate, kDataBits, kNoParity, kOneStopBit))
        return false;
    link.m_byteDelay = kByteDelayMs;
    return true;
}
