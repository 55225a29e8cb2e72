/*
 * Lets one thread end the waits of several runs and passes each run's error text on in whole
 * lines. A raised status stays set, so a wait begun afterwards returns at once. m_line is
 * unguarded, so one WholeLines serves one thread; the lock is for the shared stream.
 */
#include "cli/RunsTogether.h"

#include <chrono>

int RelayedInterrupts::Wait(unsigned long ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_status != 0; });
    return m_status;
}

const char* RelayedInterrupts::Name() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

void RelayedInterrupts::Raise(int status, const char* name)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The first interruption stands; status and name change together under the lock.
        if (m_status != 0)
            return;
        m_status = status;
        m_name = name;
    }
    m_changed.notify_all();
}

WholeLines::int_type WholeLines::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    m_line += traits_type::to_char_type(c);
    if (m_line.back() == '\n')
        Pass();
    return c;
}

std::streamsize WholeLines::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize i = 0; i < count; ++i)
        overflow(traits_type::to_int_type(text[i]));
    return count;
}

int WholeLines::sync()
{
    // A flush passes on an unfinished line too.
    Pass();
    return 0;
}

void WholeLines::Pass()
{
    if (m_line.empty())
        return;
    const std::lock_guard<std::mutex> lock(m_lock);
    m_to << m_line;
    m_to.flush();
    m_line.clear();
}
