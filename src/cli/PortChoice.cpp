/*
 * Resolves the text a user gives for a port to an index in the port list, or to a reason in
 * English and in the user's language. It tries the listed name, then the usb: form, then the
 * stable name, then the links behind a path, and the first match wins. The index is valid only for
 * the list passed in.
 */
#include "cli/PortChoice.h"

#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/Texts.h"
#include "ports/PathLinks.h"

namespace
{
const char* const kUsbPrefix = "usb:";

// The casts matter because tolower is undefined for negative values, which a plain char above 127
// can have.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // compare shortens the range when text is shorter than prefix, so no length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

PortChoice Found(std::size_t index)
{
    PortChoice choice;
    choice.found = true;
    choice.index = index;
    return choice;
}

// Setting ambiguous marks a text that waiting should not be expected to cure: PortWait then stops
// at once with the usage status instead of looking again.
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

PortChoice ChooseByUsbSerial(const std::string& given, const PortList& ports)
{
    std::string serial = given.substr(std::string(kUsbPrefix).size());
    std::size_t wantedPort = 0;
    // The last slash splits off the number: "usb:A/B/2" means serial A/B, port 2. A serial that
    // itself contains a slash therefore needs a number after it.
    const std::size_t slash = serial.rfind('/');
    if (slash != std::string::npos)
    {
        const std::string number = serial.substr(slash + 1);
        char* end = nullptr;
        const unsigned long n = std::strtoul(number.c_str(), &end, 10);
        // strtoul alone would accept "-1", "+1" or leading blanks, hence the test that the first
        // character is a digit. The end pointer rejects "2x", and 0 is refused because wantedPort
        // uses it for "no number given".
        if (number.empty() || *end != '\0' || n == 0 || !std::isdigit(static_cast<unsigned char>(number[0])))
            return NotFound(N_("\"%s\": the port number after / must be 1 or more"), {given}, true);
        wantedPort = n;
        serial.erase(slash);
    }
    if (serial.empty())
        return NotFound(N_("\"%s\" names no serial number"), {given}, true);

    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const PortDetails& details = ports[i].details;
        // The serial must match exactly, case included, unlike a port's name. An adapterPort of 0
        // is accepted for /1, so "usb:X/1" also finds a port that carries no number.
        if (details.serial == serial && (wantedPort == 0 || details.adapterPort == wantedPort ||
                                         (wantedPort == 1 && details.adapterPort == 0)))
            matches.push_back(i);
    }
    if (matches.empty())
        return NotFound(N_("no listed port has the USB serial number in \"%s\""), {given});
    if (matches.size() == 1)
        return Found(matches.front());

    // Several ports of one adapter are told apart by N; the same N twice means two adapters.
    bool severalAdapters = false;
    // Compares each pair of matches: port numbers 1 and 2 lead to the request for /N, while 1 and
    // 1 cannot be told apart that way.
    for (std::size_t a = 0; a < matches.size(); ++a)
        for (std::size_t b = a + 1; b < matches.size(); ++b)
            severalAdapters = severalAdapters || ports[matches[a]].details.adapterPort ==
                                                     ports[matches[b]].details.adapterPort;
    if (severalAdapters)
        return NotFound(N_("the USB serial number in \"%s\" belongs to more than one adapter; "
                           "name the port itself"),
                        {given}, true);
    // TRANSLATORS: %1$s is a USB serial number, %2$s how many ports (2 or more); usb:%1$s/N is
    // typed as it stands.
    return NotFound(N_("the adapter with the USB serial number %1$s has %2$s ports; say which "
                       "with usb:%1$s/N"),
                    {serial, std::to_string(matches.size())}, true);
}
} // namespace

PortChoice ChoosePort(const std::string& given, const PortList& ports)
{
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        if (SameIgnoringCase(ports[i].name, given))
            return Found(i);
    }

    // A text with this prefix is settled here, found or not, and is never tried as a path.
    if (StartsWith(given, kUsbPrefix))
        return ChooseByUsbSerial(given, ports);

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
                // Both sides are resolved before comparing, so a match does not depend on which of
                // several links to the same device was given.
                if (WhereLinksLead(kPortPathPrefix + ports[i].name) == target)
                    return Found(i);
            }
            // When the path leads only to itself there is no link to explain, and the general
            // message below serves.
            if (target != given)
                return NotFound(N_("\"%1$s\" leads to %2$s, which is not a listed port"),
                                {given, target});
        }
    }

    return NotFound(N_("no listed port is called \"%s\""), {given});
}
