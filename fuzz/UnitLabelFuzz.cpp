// A unit's label comes from a scanner or a keyboard, whatever bytes they send: the identifier
// kept is well-formed UTF-8 without a control character or an escape sequence's remains at its
// ends, and the same when cleaned again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/UnitLabel.h"
#include "common/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string label = CleanUnitLabel(line);
    for (std::size_t pos = 0; pos < label.size();)
    {
        const std::size_t length = Utf8SequenceLength(label, pos);
        if (length == 0)
            std::abort(); // not well-formed
        if (length == 1 && (static_cast<unsigned char>(label[pos]) < 0x20 || label[pos] == 0x7F))
            std::abort(); // a control character kept
        pos += length;
    }
    if (!label.empty() && (label.front() == ' ' || label.back() == ' '))
        std::abort(); // blanks not trimmed
    if (CleanUnitLabel(label) != label)
        std::abort(); // cleaning again changes it
    if (UnitLabelLength(label) > label.size())
        std::abort();
    return 0;
}
