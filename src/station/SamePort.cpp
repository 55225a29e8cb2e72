#include "station/SamePort.h"

std::vector<RepeatedPort> FindRepeatedPorts(const std::vector<PortEntry>& chosen)
{
    std::vector<RepeatedPort> repeats;
    for (std::size_t again = 1; again < chosen.size(); ++again)
    {
        for (std::size_t first = 0; first < again; ++first)
        {
            // The table's own name: whatever case or link was given, it resolved to the entry.
            if (chosen[first].name == chosen[again].name)
            {
                repeats.push_back({first, again});
                break;
            }
        }
    }
    return repeats;
}

BothTexts RepeatedPortError(const std::string& firstGiven, const std::string& againGiven,
                            const std::string& port)
{
    // TRANSLATORS: %1$s and %2$s are two ports as the user gave them, %3$s the port both reach.
    const char* const english = N_("\"%1$s\" and \"%2$s\" are the same port, %3$s; name each "
                                   "port once");
    return InBoth(english, {firstGiven, againGiven, port});
}
