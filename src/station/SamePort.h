#pragma once

// Several ports named for one run: two names that reach one device (/dev/ttyUSB0 and
// usb:A50285BI, or a by-id link to it) would have one sensor written twice at once, so the run
// refuses them before anything is sent. Two ports of one adapter are two ports.

#include <cstddef>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "ports/PortList.h"

// A later port that is an earlier one again: indices into the chosen ports.
struct RepeatedPort
{
    std::size_t first = 0;
    std::size_t again = 0;
};

// Every chosen port that is one chosen before it, paired with the first that is the same port,
// in the order of the later ones; empty when all are distinct. chosen holds the table's entries
// the names were resolved to (see ChoosePort): one port is one entry name, whatever led to it.
std::vector<RepeatedPort> FindRepeatedPorts(const std::vector<PortEntry>& chosen);

// The usage error for one repeat: how each was given, and the port both reach.
BothTexts RepeatedPortError(const std::string& firstGiven, const std::string& againGiven,
                            const std::string& port);

// Two of the given ports (as --port takes them) that are one, found among the listed and
// described ports: the error for the first such pair; none when all differ. The same words
// twice are one port, whether it is there or not.
BothTexts RepeatedPortsAmong(const std::vector<std::string>& given, const PortList& ports);
