#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "common/LinkFailure.h"
#include "serial/LinkReporter.h"

enum PortState : std::int32_t
{
    PortClosed = 0,
    PortOpen = 1,
    PortFaulted = 2
};

// The serial line to the device: open, configure, paced byte-wise writing, close, and the
// transmit queue and receive area of the buffered interface. What the system needs of an open
// port (its handle, its settings' record) stays in the platform's part, behind this class.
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
    // Who hears of each byte written; none: nobody.
    void SetProgress(LinkProgress progress) { m_progress = std::move(progress); }

    std::uint32_t TxPending() const;
    bool QueueTx(const unsigned char* bytes, std::uint32_t count);
    void ConsumeTx(std::uint32_t count);
    bool FlushTx();
    bool Receive();
    void ConsumeRx(std::uint32_t count);
    bool ReadRx(unsigned char* destination, std::uint32_t count);

    // The pause after every byte written, in milliseconds.
    std::int32_t ByteDelay() const { return m_byteDelay; }
    void SetByteDelay(std::int32_t milliseconds) { m_byteDelay = milliseconds; }
    // Whether Receive first sends what is queued.
    bool FlushBeforeReceive() const { return m_flushBeforeReceive; }
    void SetFlushBeforeReceive(bool flush) { m_flushBeforeReceive = flush; }
    std::uint32_t ReadTimeout() const { return m_readTimeout; }

    PortState State() const { return m_state; }
    // The path of the port last opened; empty before the first Open.
    const std::string& PortName() const { return m_portName; }
    // The link's text for its last failed step; null before the first.
    const char* LastError() const { return m_lastError; }
    // The system's error and the bytes written, for the reasons the programs give their users.
    LinkFailure Failure() const { return {m_systemError, m_systemMessage, m_bytesWritten}; }

    rs232(const rs232&) = delete;
    rs232& operator=(const rs232&) = delete;

private:
    // The tests' view of the state (tests/support/rs232Inside.h).
    friend struct rs232Inside;
    // The platform's handle of the open port, its line settings and time-outs (rs232Port.h).
    struct Port;

    // Keeps the platform's last error as the members below and writes it to standard error.
    void ReportSystemError();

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
    std::unique_ptr<Port> m_port;
    const char* m_lastError;
    int m_systemError;
    std::string m_systemMessage;
    std::uint32_t m_bytesWritten;
    LinkReporter m_reporter;
    LinkProgress m_progress;
};
