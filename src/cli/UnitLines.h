#pragma once

// The units' identifiers, read line by line in a thread of their own so that an interruption
// between two units is seen at once, whatever the reading is blocked on. LF, CR and CR LF each
// end a line.

#include <chrono>
#include <istream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

    // Takes out the lines that were whole before when, and returns them: typed ahead on a
    // terminal while a unit was being programmed, they were not meant for the next sensor.
    std::vector<std::string> DropEndedBefore(std::chrono::steady_clock::time_point when);

private:
    struct Line
    {
        std::string text;
        std::chrono::steady_clock::time_point ended;
    };
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
