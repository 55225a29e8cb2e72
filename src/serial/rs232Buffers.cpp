// The link's transmit queue and receive area. No allocation: both areas are fixed
// members of rs232, and bytes move with block copies.

#include <cstring>

#include "serial/rs232.h"
#include "serial/rs232Port.h"

namespace
{
// Each area holds one byte less than its size: the last byte is never filled.
constexpr std::uint32_t kMaxHeld = rs232::kBufferSize - 1; // 32767
} // namespace

std::uint32_t rs232::TxPending() const
{
    return m_txEnd - m_txStart;
}

bool rs232::QueueTx(const unsigned char* bytes, std::uint32_t count)
{
    // m_txEnd + count > 32767, written so that no sum can wrap.
    if (count > kMaxHeld - m_txEnd)
    {
        // Compaction only when at least count bytes were consumed from the front, even where
        // moving the pending bytes would free enough room otherwise.
        if (m_txStart < count)
            return false;
        const std::uint32_t pending = TxPending();
        std::memmove(m_txBuffer, m_txBuffer + m_txStart, pending);
        m_txEnd = pending;
        m_txStart = 0;
    }
    if (count != 0)
        std::memcpy(m_txBuffer + m_txEnd, bytes, count);
    m_txEnd += count;
    return true;
}

void rs232::ConsumeTx(std::uint32_t count)
{
    if (count != 0 && count < TxPending())
    {
        m_txStart += count;
        return;
    }
    m_txStart = 0;
    m_txEnd = 0;
}

bool rs232::FlushTx()
{
    const std::uint32_t pending = TxPending();
    if (!Write(m_txBuffer + m_txStart, &pending))
        return false;
    ConsumeTx(pending);
    return true;
}

bool rs232::Receive()
{
    if (m_state != PortOpen)
        return false;

    bool flushed = false;
    if (m_flushBeforeReceive && TxPending() != 0)
    {
        FlushTx(); // its result is not looked at, even if the link has just faulted
        flushed = true;
    }

    std::uint32_t bytesRead = 0;
    const bool readOk = serial_platform::ReadBytes(
        m_port->m_handle, m_rxBuffer + m_rxEnd, kMaxHeld - m_rxEnd, bytesRead, m_port->m_timeouts);
    if (!readOk || bytesRead == 0)
        return flushed;

    m_rxEnd += bytesRead;
    if (m_rxEnd - m_rxStart > kMaxHeld - 1)
        throw "RecvBufferOverflow";
    return true;
}

void rs232::ConsumeRx(std::uint32_t count)
{
    const std::uint32_t held = m_rxEnd - m_rxStart;
    if (count == 0 || count == held)
    {
        m_rxStart = 0;
        m_rxEnd = 0;
        return;
    }
    if (count > held)
        throw "Buffer Underrun Error";
    m_rxStart += count;
}

bool rs232::ReadRx(unsigned char* destination, std::uint32_t count)
{
    if (m_rxEnd - m_rxStart < count)
        return false;
    if (count != 0)
        std::memcpy(destination, m_rxBuffer + m_rxStart, count);
    ConsumeRx(count);
    return true;
}
