#include "cli/CliOutput.h"

#include <cstdio>

#include "common/Utf8.h"

namespace
{
const char* const kReplacement = "\\ufffd";

std::string JsonOrNull(const std::string& text)
{
    return text.empty() ? "null" : JsonString(text);
}
} // namespace

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();)
    {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0)
        {
            out += kReplacement;
            ++pos;
            continue;
        }
        if (length > 1)
        {
            out.append(text, pos, length);
            pos += length;
            continue;
        }
        const char c = text[pos++];
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            }
            else
                out += c;
        }
    }
    return out + "\"";
}

std::string HexBytes(const std::vector<unsigned char>& bytes)
{
    std::string out;
    for (const unsigned char b : bytes)
    {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
        if (!out.empty())
            out += ' ';
        out += hex;
    }
    return out;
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
        out += "}";
    }
    return out + (ports.empty() ? "]\n" : "\n]\n");
}

std::string OperationJson(const OperationResult& result)
{
    const char* outcome = result.outcome == Outcome::Done      ? "done"
                          : result.outcome == Outcome::Partial ? "partial"
                                                               : "failed";
    return std::string(R"({"outcome": )") + JsonString(outcome) + R"(, "port": )" +
           JsonString(result.port) +
           ", \"bytes\": " + JsonString(HexBytes(result.bytes)) +
           ", \"sent\": " + std::to_string(result.sent) +
           ", \"error\": " + (result.error ? JsonString(*result.error) : "null") +
           ", \"exit_code\": " + std::to_string(result.exitCode) + "}\n";
}
