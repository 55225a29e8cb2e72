#pragma once

// What several ports' runs at once share: the interruption the main thread takes for them all,
// and standard error, a whole line at a time.

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "cli/Interrupts.h"

// What the watch on the main thread passes on to every port's run: the signals are the process's,
// taken by one thread, and each run's waits must end with the same interruption.
class RelayedInterrupts : public InterruptSource
{
public:
    int Wait(unsigned long ms) override;
    const char* Name() const override;
    void Raise(int status, const char* name);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_status = 0;
    const char* m_name = "";
};

// A run's standard error: each line goes whole to the shared one, so that lines of several
// ports never mix.
class WholeLines : public std::streambuf
{
public:
    WholeLines(std::ostream& to, std::mutex& lock) : m_to(to), m_lock(lock) {}
    WholeLines(const WholeLines&) = delete;
    WholeLines& operator=(const WholeLines&) = delete;
    ~WholeLines() override { Pass(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Pass();

    std::ostream& m_to;
    std::mutex& m_lock;
    std::string m_line;
};
