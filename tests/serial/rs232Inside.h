#pragma once

// The link's inside, for the link's own tests: the buffers and their indices set up or read
// directly, and what the platform keeps of the open port. Everything else in the tests goes
// through the link's member functions.

#include "serial/rs232Port.h"

struct rs232Inside
{
    explicit rs232Inside(rs232& link)
        : m_txBuffer(link.m_txBuffer), m_txStart(link.m_txStart), m_txEnd(link.m_txEnd),
          m_rxBuffer(link.m_rxBuffer), m_rxStart(link.m_rxStart), m_rxEnd(link.m_rxEnd),
          m_handle(link.m_port->m_handle), m_lineSettings(link.m_port->m_lineSettings),
          m_timeouts(link.m_port->m_timeouts)
    {
    }

    unsigned char (&m_txBuffer)[rs232::kBufferSize];
    std::uint32_t& m_txStart;
    std::uint32_t& m_txEnd;
    unsigned char (&m_rxBuffer)[rs232::kBufferSize];
    std::uint32_t& m_rxStart;
    std::uint32_t& m_rxEnd;
    PortHandle& m_handle;
    LineSettings& m_lineSettings;
    PortTimeouts& m_timeouts;
};

inline rs232Inside Inside(rs232& link)
{
    return rs232Inside(link);
}
