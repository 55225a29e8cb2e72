#include "station/SamePort.h"

#include "ports/PortChoice.h"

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

BothTexts RepeatedPortsAmong(const std::vector<std::string>& given, const PortList& ports)
{
    // The same words twice are one port, whether it is there or not.
    for (std::size_t i = 0; i < given.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (given[j] == given[i])
                return RepeatedPortError(given[j], given[i], given[i]);
    std::vector<PortEntry> chosen;
    std::vector<std::size_t> givenAt;
    for (std::size_t i = 0; i < given.size(); ++i)
    {
        const PortChoice choice = ChoosePort(given[i], ports);
        if (!choice.found)
            continue;
        chosen.push_back(ports[choice.index]);
        givenAt.push_back(i);
    }
    const std::vector<RepeatedPort> repeats = FindRepeatedPorts(chosen);
    if (repeats.empty())
        return {};
    const RepeatedPort& repeat = repeats.front();
    return RepeatedPortError(given[givenAt[repeat.first]], given[givenAt[repeat.again]],
                             chosen[repeat.first].name);
}
