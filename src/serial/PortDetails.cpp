// The rules for the texts that describe ports, the same on every platform: how an untrusted
// device string is made safe to show, an item's text and the selector's tooltip. What the system
// knows of each port is read by the platform's own DescribePorts.

#include "serial/PortDetails.h"

#include <cstdint>
#include <vector>

namespace
{
const char* const kEllipsis = "...";
const char32_t kReplacement = 0xFFFD;

// Code points that are not text to show: C0 and C1 controls, DEL, the line and paragraph
// separators and the bidirectional overrides, which could make an item read as another.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What a byte above 0x7F starts: the length of its sequence, its own bits of the code point and
// the least code point the sequence may carry (anything less is an overlong form); length 0 for
// a byte that starts none.
struct Lead
{
    std::size_t length;
    char32_t bits;
    char32_t minimum;
};

Lead ReadLead(unsigned char byte)
{
    if ((byte & 0xE0) == 0xC0)
        return {2, static_cast<char32_t>(byte & 0x1F), 0x80};
    if ((byte & 0xF0) == 0xE0)
        return {3, static_cast<char32_t>(byte & 0x0F), 0x800};
    if ((byte & 0xF8) == 0xF0)
        return {4, static_cast<char32_t>(byte & 0x07), 0x10000};
    return {0, 0, 0};
}

// Decodes UTF-8; every byte that does not start a well-formed sequence (overlong forms and
// surrogates included) becomes one replacement character.
std::vector<char32_t> Decode(const std::string& text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size)
    {
        if (bytes[i] < 0x80)
        {
            out.push_back(bytes[i]);
            ++i;
            continue;
        }
        const Lead lead = ReadLead(bytes[i]);
        char32_t c = lead.bits;
        bool valid = lead.length != 0 && i + lead.length <= size;
        for (std::size_t k = 1; valid && k < lead.length; ++k)
        {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        if (valid && c >= lead.minimum && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF))
        {
            out.push_back(c);
            i += lead.length;
        }
        else
        {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

void Encode(char32_t c, std::string& out)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t CharacterCount(const std::string& clean)
{
    std::size_t count = 0;
    for (const char byte : clean)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

void AddLine(std::string& text, const char* label, const std::string& value)
{
    if (value.empty())
        return;
    text += '\n';
    text += label;
    text += value;
}
} // namespace

std::string CleanDeviceText(const std::string& text, std::size_t limit)
{
    std::vector<char32_t> kept;
    for (const char32_t c : Decode(text))
    {
        if (!IsControl(c))
            kept.push_back(c);
    }
    // Devices pad their strings with spaces; they mean nothing.
    std::size_t first = 0;
    while (first < kept.size() && kept[first] == U' ')
        ++first;
    std::size_t last = kept.size();
    while (last > first && kept[last - 1] == U' ')
        --last;

    const std::size_t ellipsis = CharacterCount(kEllipsis);
    const bool cut = limit != 0 && last - first > limit && limit > ellipsis;
    if (cut)
    {
        last = first + (limit - ellipsis);
        while (last > first && kept[last - 1] == U' ')
            --last;
    }
    std::string out;
    out.reserve(last - first + 3);
    for (std::size_t i = first; i < last; ++i)
        Encode(kept[i], out);
    if (cut)
        out += kEllipsis;
    return out;
}

std::string AdapterPortDescription(const std::string& adapter, const std::string& part)
{
    std::string whole = CleanDeviceText(adapter + " " + part);
    if (CharacterCount(whole) <= kDescriptionLimit)
        return whole;
    // Which port it is matters more than the end of the adapter's name.
    const std::string cleanPart = CleanDeviceText(part);
    const std::size_t partLength = CharacterCount(cleanPart) + 1;
    if (partLength + 8 > kDescriptionLimit)
        return CleanDeviceText(whole, kDescriptionLimit);
    return CleanDeviceText(adapter, kDescriptionLimit - partLength) + " " + cleanPart;
}

std::string PortItemText(const PortEntry& port, const PortDetails& details)
{
    if (details.description.empty())
        return port.first;
    return port.first + " (" + details.description + ")";
}

std::string PortTooltipText(const PortList& ports, const PortDetailsList& details, int selected)
{
    if (selected < 0 || static_cast<std::size_t>(selected) >= ports.size())
    {
        const std::size_t count = ports.size();
        return std::to_string(count) + (count == 1 ? " port listed" : " ports listed") +
               "; choose the one the sensor is on.";
    }
    const std::size_t index = static_cast<std::size_t>(selected);
    if (index >= details.size())
        return ports[index].first;
    return PortTooltipText(ports[index], details[index]);
}

std::string PortTooltipText(const PortEntry& entry, const PortDetails& port)
{
    std::string text = entry.first;
    AddLine(text, "Description: ", port.description);
    AddLine(text, "Manufacturer: ", port.manufacturer);
    if (!port.vid.empty() || !port.pid.empty())
        AddLine(text, "USB vendor:product: ", port.vid + ":" + port.pid);
    AddLine(text, "Serial number: ", port.serial);
    if (port.adapterPort != 0)
        AddLine(text, "Port of the adapter: ", std::to_string(port.adapterPort));
    AddLine(text, "Driver: ", port.driver);
    AddLine(text, "Stable name: ", port.byId);
    if (text == entry.first)
        text += "\nNo details known (a built-in port, or one the system does not describe)";
    return text;
}
