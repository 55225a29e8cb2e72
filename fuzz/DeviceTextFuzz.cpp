// Device strings are untrusted: whatever bytes a USB adapter or a device record holds, the text
// shown is well-formed UTF-8 without control characters, no longer than asked, and stable when
// cleaned again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ports/PortDetails.h"

namespace
{
// The characters of well-formed UTF-8, or -1 when it is not.
long Characters(const std::string& text)
{
    long count = 0;
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                             : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size() || (length == 1 && (lead < 0x20 || lead == 0x7F)))
            return -1;
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return -1;
        }
        i += length;
        ++count;
    }
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t limit = data[0] % 40;
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string clean = CleanDeviceText(raw, limit);
    const long characters = Characters(clean);
    if (characters < 0)
        std::abort(); // not well-formed, or a control character left
    if (limit > 3 && static_cast<std::size_t>(characters) > limit)
        std::abort();
    if (CleanDeviceText(clean) != clean)
        std::abort();
    const std::string item = AdapterPortDescription(raw, "port 2");
    if (Characters(item) < 0 || static_cast<std::size_t>(Characters(item)) > kDescriptionLimit)
        std::abort();
    return 0;
}
