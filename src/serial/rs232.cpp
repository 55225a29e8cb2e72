// The serial link's rules: states, results, error texts and the paced write. Every
// contact with the port goes through serial_platform (SerialPlatform.h), chosen by the build.

#include "serial/rs232.h"

#include "common/Diagnostic.h"
#include "common/Texts.h"
#include "serial/LinkReporter.h"
#include "serial/rs232Port.h"

// The system's reason goes to standard error as it is, and stays with the link for the
// reasons that the programs give their users.
void rs232::ReportSystemError()
{
    m_systemError = serial_platform::LastSystemErrorCode();
    m_systemMessage = serial_platform::LastSystemError();
    WriteDiagnostic(m_portName, m_systemMessage);
}

// The buffers' bytes mean nothing until the indices say so; filling them would only cost time.
// cppcheck-suppress uninitMemberVar
rs232::rs232()
    : m_byteDelay(20), m_txStart(0), m_txEnd(0), m_rxStart(0), m_rxEnd(0), m_readTimeout(5),
      m_flushBeforeReceive(true), m_portName(), m_state(PortClosed),
      m_port(std::make_unique<Port>()), m_lastError(nullptr), m_systemError(0), m_systemMessage(),
      m_bytesWritten(0)
{
}

// A held port is released here, exactly as Close would: otherwise its descriptor leaks and
// the port stays locked.
rs232::~rs232()
{
    Close();
}

bool rs232::Open(const std::string& path, std::int32_t baudRate, std::int32_t dataBits,
                 std::int32_t parity, std::int32_t stopBits)
{
    // Release a held port first.
    Close();

    // Open the port by its path.
    m_portName = path;
    m_systemError = 0;
    m_systemMessage.clear();
    m_port->m_handle = serial_platform::OpenPort(m_portName);
    if (m_port->m_handle == kInvalidPortHandle)
    {
        m_lastError = "Error Opening Port";
        m_state = PortFaulted;
        ReportSystemError();
        return false;
    }

    // Read the port's current settings.
    if (!serial_platform::ReadLineSettings(m_port->m_handle, m_port->m_lineSettings))
    {
        m_lastError = "Error Accessing Port";
        m_state = PortFaulted;
        ReportSystemError();
        return false;
    }

    // Select the transmit-empty event.
    if (!serial_platform::SelectPortEvents(m_port->m_handle))
    {
        m_lastError = "Error Accessing Port Events";
        m_state = PortFaulted;
        ReportSystemError();
        return false;
    }

    // Change the line settings and apply them.
    if (!serial_platform::ApplyLineSettings(m_port->m_handle, m_port->m_lineSettings, baudRate,
                                            dataBits, parity, stopBits))
    {
        m_lastError = "Error Configureing Port"; // sic: the text users and callers know
        m_state = PortFaulted;
        ReportSystemError();
        return false;
    }

    // Open, then the time-outs (SetTimeouts acts only in PortOpen).
    m_state = PortOpen;
    if (!SetTimeouts(m_readTimeout))
    {
        m_state = PortFaulted;
        ReportSystemError();
        return false;
    }
    return true;
}

bool rs232::SetTimeouts(std::uint32_t readTimeout)
{
    if (m_state != PortOpen)
    {
        m_lastError = "Error: Not Connected";
        return false;
    }

    m_readTimeout = readTimeout;
    m_port->m_timeouts.readIntervalTimeout = 0xFFFFFFFFu;
    m_port->m_timeouts.readTotalTimeoutMultiplier = 0xFFFFFFFFu;
    m_port->m_timeouts.readTotalTimeoutConstant = m_readTimeout;
    m_port->m_timeouts.writeTotalTimeoutMultiplier = 1000;
    m_port->m_timeouts.writeTotalTimeoutConstant = 3000;

    if (!serial_platform::ApplyTimeouts(m_port->m_handle, m_port->m_timeouts))
    {
        m_lastError = "Error Setting Port Timeout";
        return false;
    }
    return true;
}

bool rs232::Write(const unsigned char* bytes, const std::uint32_t* count)
{
    m_bytesWritten = 0;
    if (m_state != PortOpen)
        return false;

    // Paced, not buffered: one platform write per byte, and the pause after every byte, the
    // last one included.
    const std::uint32_t total = *count;
    for (std::uint32_t i = 0; i < total; ++i)
    {
        if (!serial_platform::WriteByte(m_port->m_handle, bytes[i], m_port->m_timeouts))
        {
            ReportSystemError();
            ReportToUser(
                m_reporter,
                Translated(TextLanguage::User, "Error Sending Data. Device has been disconnected."),
                Translated(TextLanguage::User, "Device Error"));
            m_state = PortFaulted;
            return false;
        }
        ++m_bytesWritten;
        if (m_progress)
            m_progress(m_bytesWritten);
        serial_platform::SleepMilliseconds(m_byteDelay);
    }
    return true;
}

void rs232::Close()
{
    if (m_state != PortOpen && m_state != PortFaulted)
        return;

    // After a failed open the invalid handle is held: nothing to release.
    if (m_port->m_handle != kInvalidPortHandle)
        serial_platform::ClosePort(m_port->m_handle);
    m_port->m_handle = kInvalidPortHandle;
    m_state = PortClosed;
}
