// The rules for the texts that describe ports, the same on every platform: how an untrusted
// device string is made safe to show, an item's text and the selector's tooltip. What the system
// knows of each port is read by the platform's own DescribePorts.

#include "ports/PortDetails.h"

#include <cstdint>
#include <vector>

#include "common/Texts.h"
#include "common/Utf8.h"

namespace
{
const char* const kEllipsis = "...";

// A line of the tooltip: the translated pattern with the value in place of its %s.
void AddLine(std::string& text, const char* pattern, const std::string& value)
{
    if (value.empty())
        return;
    text += '\n';
    text += TextIn(TextLanguage::User, pattern, {value});
}
} // namespace

std::string CleanDeviceText(const std::string& text, std::size_t limit)
{
    std::vector<char32_t> kept;
    for (const char32_t c : DecodeUtf8(text))
    {
        if (!IsControlCharacter(c))
            kept.push_back(c);
    }
    // Devices pad their strings with spaces; they mean nothing.
    std::size_t first = 0;
    while (first < kept.size() && kept[first] == U' ')
        ++first;
    std::size_t last = kept.size();
    while (last > first && kept[last - 1] == U' ')
        --last;

    const std::size_t ellipsis = Utf8Length(kEllipsis);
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
        AppendUtf8(kept[i], out);
    if (cut)
        out += kEllipsis;
    return out;
}

std::string AdapterPortDescription(const std::string& adapter, const std::string& part)
{
    std::string whole = CleanDeviceText(adapter + " " + part);
    if (Utf8Length(whole) <= kDescriptionLimit)
        return whole;
    // Which port it is matters more than the end of the adapter's name.
    const std::string cleanPart = CleanDeviceText(part);
    const std::size_t partLength = Utf8Length(cleanPart) + 1;
    if (partLength + 8 > kDescriptionLimit)
        return CleanDeviceText(whole, kDescriptionLimit);
    return CleanDeviceText(adapter, kDescriptionLimit - partLength) + " " + cleanPart;
}

std::string PortItemText(const PortEntry& port)
{
    if (port.details.description.empty())
        return port.name;
    return port.name + " (" + port.details.description + ")";
}

std::string PortTooltipText(const PortList& ports, int selected)
{
    if (selected < 0 || static_cast<std::size_t>(selected) >= ports.size())
    {
        const std::size_t count = ports.size();
        return FormatText(TranslatedPlural(TextLanguage::User,
                                           "%s port listed; choose the one the sensor is on.",
                                           "%s ports listed; choose the one the sensor is on.",
                                           static_cast<unsigned long>(count)),
                          {std::to_string(count)});
    }
    return PortTooltipText(ports[static_cast<std::size_t>(selected)]);
}

std::string PortTooltipText(const PortEntry& entry)
{
    const PortDetails& port = entry.details;
    std::string text = entry.name;
    AddLine(text, N_("Description: %s"), port.description);
    AddLine(text, N_("Manufacturer: %s"), port.manufacturer);
    if (!port.vid.empty() || !port.pid.empty())
        AddLine(text, N_("USB vendor:product: %s"), port.vid + ":" + port.pid);
    AddLine(text, N_("Serial number: %s"), port.serial);
    if (port.adapterPort != 0)
        AddLine(text, N_("Port of the adapter: %s"), std::to_string(port.adapterPort));
    // TRANSLATORS: where the adapter is plugged in, as usb-path: takes it.
    AddLine(text, N_("Location: %s"), port.location);
    AddLine(text, N_("Driver: %s"), port.driver);
    AddLine(text, N_("Stable name: %s"), port.byId);
    if (text == entry.name)
        text += "\n" + Translated(TextLanguage::User, "No details known (a built-in port, or one "
                                                       "the system does not describe)");
    return text;
}
