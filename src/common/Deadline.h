#pragma once

// A point on the monotonic clock that a wait must reach: waits that a signal or an early wake-up
// cuts short resume for what is left, so that none is ever shorter than asked.

#include <chrono>
#include <climits>

class Deadline
{
public:
    using Clock = std::chrono::steady_clock;

    static Deadline After(std::chrono::milliseconds wait) { return Deadline(Clock::now() + wait); }
    static Deadline Never() { return Deadline(Clock::time_point::max()); }

    bool IsNever() const { return m_when == Clock::time_point::max(); }
    bool Passed() const { return Clock::now() >= m_when; }

    // What is left, never negative.
    Clock::duration Left() const
    {
        const Clock::time_point now = Clock::now();
        return now >= m_when ? Clock::duration::zero() : m_when - now;
    }

    // What is left in whole milliseconds, rounded up as poll takes them; INT_MAX at most.
    int LeftMs() const
    {
        if (IsNever())
            return INT_MAX;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(Left()).count();
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }

private:
    explicit Deadline(Clock::time_point when) : m_when(when) {}
    Clock::time_point m_when;
};
