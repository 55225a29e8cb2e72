#pragma once

// The units' identifiers, read line by line in a thread of their own so that an interruption
// between two units is seen at once, whatever the reading is blocked on.

#include <istream>
#include <memory>
#include <string>
#include <thread>

#include "cli/Interrupts.h"

class UnitLines
{
public:
    explicit UnitLines(std::istream& in);

    enum class Next
    {
        Line,
        End,
        Interrupted
    };

    // The next line, the end of the input, or an interruption that came while waiting for it.
    Next Take(std::string& line, InterruptWatch& interrupts);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
