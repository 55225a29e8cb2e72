#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "serial/LinkReporter.h"
#include "serial/SerialPlatform.h"

enum PortState : std::int32_t
{
    PortClosed = 0,
    PortOpen = 1,
    PortFaulted = 2
};

// The serial line to the device: open, configure, paced byte-wise writing, close, and the
// transmit queue and receive area of the buffered interface.
class rs232
{
public:
    enum : std::uint32_t
    {
        kBufferSize = 32768
    };

    rs232();
    virtual ~rs232();

    bool Open(const std::string& path, std::int32_t baudRate, std::int32_t dataBits,
              std::int32_t parity, std::int32_t stopBits);
    bool SetTimeouts(std::uint32_t readTimeout);
    bool Write(const unsigned char* bytes, const std::uint32_t* count);
    void Close();
    // Where this link's messages in the middle of a write go.
    void SetReporter(LinkReporter reporter) { m_reporter = std::move(reporter); }

    std::uint32_t TxPending() const;
    bool QueueTx(const unsigned char* bytes, std::uint32_t count);
    void ConsumeTx(std::uint32_t count);
    bool FlushTx();
    bool Receive();
    void ConsumeRx(std::uint32_t count);
    bool ReadRx(unsigned char* destination, std::uint32_t count);

    std::int32_t m_byteDelay;
    unsigned char m_txBuffer[kBufferSize];
    std::uint32_t m_txStart;
    std::uint32_t m_txEnd;
    unsigned char m_rxBuffer[kBufferSize];
    std::uint32_t m_rxStart;
    std::uint32_t m_rxEnd;
    std::uint32_t m_readTimeout;
    bool m_flushBeforeReceive;
    std::string m_portName;
    PortState m_state;
    PortHandle m_handle;
    LineSettings m_lineSettings;
    PortTimeouts m_timeouts;
    const char* m_lastError;
    // Of the last failed call to the system in Open or Write: its error number (errno,
    // GetLastError; 0 for a failure the system has no number for) and its own words.
    int m_systemError;
    std::string m_systemMessage;
    // How many bytes the last Write got out to the port, up to its failure.
    std::uint32_t m_bytesWritten;
    LinkReporter m_reporter;

    // Keeps the platform's last error as the members above and writes it to standard error.
    void ReportSystemError();

    rs232(const rs232&) = delete;
    rs232& operator=(const rs232&) = delete;
};
