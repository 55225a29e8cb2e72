#include "cli/CliOutput.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/Utf8.h"
#include "records/Record.h"

namespace
{
std::string JsonOrNull(const std::string& text)
{
    return text.empty() ? "null" : JsonString(text);
}
} // namespace

std::string JsonString(const std::string& text)
{
    // Each byte of what is no UTF-8 replaced first: nlohmann would replace a cut sequence once.
    return nlohmann::json(ValidUtf8(text)).dump();
}

std::string HexBytes(const std::vector<unsigned char>& bytes)
{
    return RecordBytesText(bytes);
}

std::string PortListText(const PortList& ports)
{
    std::string out;
    for (const PortEntry& port : ports)
        out += PortItemText(port) + "\n";
    return out;
}

std::string PortListJson(const PortList& ports)
{
    std::string out = "[";
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        const PortDetails& d = ports[i].details;
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"name\": " + JsonString(ports[i].name);
        out += ", \"description\": " + JsonOrNull(d.description);
        out += ", \"manufacturer\": " + JsonOrNull(d.manufacturer);
        out += ", \"vid\": " + JsonOrNull(d.vid);
        out += ", \"pid\": " + JsonOrNull(d.pid);
        out += ", \"serial\": " + JsonOrNull(d.serial);
        // N of usb:SERIAL/N; none for a port that is its adapter's only one.
        out += ", \"port_number\": " +
               (d.adapterPort > 0 ? std::to_string(d.adapterPort) : std::string("null"));
        out += ", \"driver\": " + JsonOrNull(d.driver);
        out += ", \"by_id\": " + JsonOrNull(d.byId);
        // LOCATION of usb-path:LOCATION, with port_number as N of usb-path:LOCATION/N.
        out += ", \"location\": " + JsonOrNull(d.location);
        out += "}";
    }
    return out + (ports.empty() ? "]\n" : "\n]\n");
}
