#include "ports/PortChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/Texts.h"
#include "ports/PathLinks.h"

namespace
{
const char* const kUsbPrefix = "usb:";
const char* const kUsbPathPrefix = "usb-path:";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

PortChoice Found(std::size_t index)
{
    PortChoice choice;
    choice.found = true;
    choice.index = index;
    return choice;
}

PortChoice NotFound(const char* english, std::initializer_list<std::string> arguments,
                    bool ambiguous = false)
{
    PortChoice choice;
    BothTexts why = InBoth(english, arguments);
    choice.reason = std::move(why.english);
    choice.told = std::move(why.told);
    choice.ambiguous = ambiguous;
    return choice;
}

// How a binding names an adapter: by its USB serial number, or by where it is plugged in.
struct AdapterKey
{
    const char* prefix;
    std::string PortDetails::*field;
    // A location: case ignored, # read as / (Windows writes its location paths with #, the
    // details hold them with /), and a part after the last / is N only when it starts with a
    // digit (the parts of a Windows location path start with letters).
    bool isLocation;
    const char* named;           // %s: as given
    const char* nothingFits;     // %s: as given
    const char* severalAdapters; // %s: as given
    const char* severalPorts;    // %1$s: the key, %2$s: how many ports
};

const AdapterKey kBySerial = {
    kUsbPrefix, &PortDetails::serial, false, N_("\"%s\" names no serial number"),
    N_("no listed port has the USB serial number in \"%s\""),
    N_("the USB serial number in \"%s\" belongs to more than one adapter; name the port itself"),
    // TRANSLATORS: %1$s is a USB serial number, %2$s how many ports (2 or more); usb:%1$s/N is
    // typed as it stands.
    N_("the adapter with the USB serial number %1$s has %2$s ports; say which with "
       "usb:%1$s/N")};

const AdapterKey kByLocation = {
    kUsbPathPrefix, &PortDetails::location, true,
    // TRANSLATORS: usb-path: is typed as it stands; a location is where an adapter is plugged in.
    N_("\"%s\" names no location"), N_("no listed adapter is plugged in at the location in \"%s\""),
    N_("the location in \"%s\" belongs to more than one adapter; name the port itself"),
    // TRANSLATORS: %1$s is where the adapter is plugged in (1-1.3), %2$s how many ports (2 or
    // more); usb-path:%1$s/N is typed as it stands.
    N_("the adapter at %1$s has %2$s ports; say which with usb-path:%1$s/N")};

bool SameKey(const AdapterKey& key, const std::string& a, const std::string& b)
{
    return key.isLocation ? SameIgnoringCase(a, b) : a == b;
}

PortChoice ChooseByAdapter(const AdapterKey& key, const std::string& given, const PortList& ports)
{
    std::string wanted = given.substr(std::string(key.prefix).size());
    if (key.isLocation)
        std::replace(wanted.begin(), wanted.end(), '#', '/');
    std::size_t wantedPort = 0;
    const std::size_t slash = wanted.rfind('/');
    if (slash != std::string::npos && (!key.isLocation || slash + 1 == wanted.size() ||
                                       std::isdigit(static_cast<unsigned char>(wanted[slash + 1]))))
    {
        const std::string number = wanted.substr(slash + 1);
        char* end = nullptr;
        const unsigned long n = std::strtoul(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0' || n == 0 ||
            !std::isdigit(static_cast<unsigned char>(number[0])))
            return NotFound(N_("\"%s\": the port number after / must be 1 or more"), {given}, true);
        wantedPort = n;
        wanted.erase(slash);
    }
    if (wanted.empty())
        return NotFound(key.named, {given}, true);

    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const PortDetails& details = ports[i].details;
        if (SameKey(key, details.*key.field, wanted) &&
            (wantedPort == 0 || details.adapterPort == wantedPort ||
             (wantedPort == 1 && details.adapterPort == 0)))
            matches.push_back(i);
    }
    if (matches.empty())
        return NotFound(key.nothingFits, {given});
    if (matches.size() == 1)
        return Found(matches.front());

    // Several ports of one adapter are told apart by N; the same N twice means two adapters.
    bool severalAdapters = false;
    for (std::size_t a = 0; a < matches.size(); ++a)
        for (std::size_t b = a + 1; b < matches.size(); ++b)
            severalAdapters = severalAdapters || ports[matches[a]].details.adapterPort ==
                                                     ports[matches[b]].details.adapterPort;
    if (severalAdapters)
        return NotFound(key.severalAdapters, {given}, true);
    return NotFound(key.severalPorts, {wanted, std::to_string(matches.size())}, true);
}
} // namespace

PortChoice ChoosePort(const std::string& given, const PortList& ports)
{
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        if (SameIgnoringCase(ports[i].name, given))
            return Found(i);
    }

    if (StartsWith(given, kUsbPrefix))
        return ChooseByAdapter(kBySerial, given, ports);
    if (StartsWith(given, kUsbPathPrefix))
        return ChooseByAdapter(kByLocation, given, ports);

    // The stable name as the system describes the port, or any link that leads to it.
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        if (!ports[i].details.byId.empty() && ports[i].details.byId == given)
            return Found(i);
    }
    if (given.find('/') != std::string::npos)
    {
        const std::string target = WhereLinksLead(given);
        if (!target.empty())
        {
            for (std::size_t i = 0; i < ports.size(); ++i)
            {
                if (WhereLinksLead(kPortPathPrefix + ports[i].name) == target)
                    return Found(i);
            }
            if (target != given)
                return NotFound(N_("\"%1$s\" leads to %2$s, which is not a listed port"),
                                {given, target});
        }
    }

    return NotFound(N_("no listed port is called \"%s\""), {given});
}

std::vector<std::string> PortsFitting(const std::string& binding, const PortList& ports)
{
    std::vector<std::string> names;
    for (const PortEntry& port : ports)
        if (ChoosePort(binding, PortList{port}).found)
            names.push_back(port.name);
    return names;
}

BothTexts MatchesSeveral(const std::vector<std::string>& names)
{
    if (names.size() < 2)
        return {};
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    // TRANSLATORS: %1$s is a number of ports, %2$s their names.
    return InBoth(N_("matches %1$s ports: %2$s"), {std::to_string(names.size()), joined});
}
