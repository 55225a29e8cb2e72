#include "station/UnitLabel.h"

#include <cstdio>
#include <vector>

#include "common/Utf8.h"

namespace
{
const char32_t kEscape = 0x1B;
const char32_t kC1Csi = 0x9B; // ESC [ in one code
const char32_t kC1Osc = 0x9D; // ESC ] in one code
const char32_t kBell = 0x07;
const char32_t kByteOrderMark = 0xFEFF;

bool IsBlank(char32_t c)
{
    return c == U' ' || c == 0xA0 || c == 0x3000;
}

// What surrounds a label without being part of it: blanks, tabs and line ends.
bool IsSurrounding(char32_t c)
{
    return IsBlank(c) || c == U'\t' || c == U'\r' || c == U'\n';
}

// Where the control sequence whose parameters start at i ends: after its final byte.
std::size_t SkipCsi(const std::vector<char32_t>& text, std::size_t i)
{
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x3F) // parameters, intermediates
        ++i;
    if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) // the final byte
        ++i;
    return i;
}

// Where an operating-system command that starts at i ends: after BEL or ESC \.
std::size_t SkipString(const std::vector<char32_t>& text, std::size_t i)
{
    while (i < text.size())
    {
        if (text[i] == kBell)
            return i + 1;
        if (text[i] == kEscape && i + 1 < text.size() && text[i + 1] == U'\\')
            return i + 2;
        ++i;
    }
    return i;
}
// The text without what surrounds it, as UTF-8.
std::string Trimmed(const std::vector<char32_t>& text, bool (*surrounds)(char32_t))
{
    std::size_t first = 0;
    while (first < text.size() && surrounds(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && surrounds(text[last - 1]))
        --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        AppendUtf8(text[i], out);
    return out;
}
} // namespace

std::string CleanUnitLabel(const std::string& line)
{
    const std::vector<char32_t> text = DecodeUtf8(line);
    std::vector<char32_t> kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const char32_t c = text[i];
        if (c == kC1Csi)
            i = SkipCsi(text, i + 1);
        else if (c == kC1Osc)
            i = SkipString(text, i + 1);
        else if (c == kEscape && i + 1 < text.size())
        {
            const char32_t next = text[i + 1];
            if (next == U'[')
                i = SkipCsi(text, i + 2);
            else if (next == U']' || next == U'P' || next == U'_' || next == U'^')
                i = SkipString(text, i + 2);
            else if ((next >= 0x20 && next <= 0x2F) || next == U'O' || next == U'N')
                // An intermediate and a final; a single shift and its character (a keypad's
                // or a function key's ESC O A).
                i = i + 3 <= text.size() ? i + 3 : text.size();
            else
                i += 2; // ESC and one character
        }
        else
        {
            if (!IsControlCharacter(c) && c != kByteOrderMark)
                kept.push_back(c);
            ++i;
        }
    }
    return Trimmed(kept, IsBlank);
}

std::size_t UnitLabelLength(const std::string& clean)
{
    return Utf8Length(clean);
}

bool UnitLabelChanged(const std::string& line, const std::string& clean)
{
    for (std::size_t pos = 0; pos < line.size();)
    {
        const std::size_t length = Utf8SequenceLength(line, pos);
        if (length == 0)
            return true; // replaced
        pos += length;
    }
    return Trimmed(DecodeUtf8(line), IsSurrounding) != clean;
}

std::string ShownUnitLine(const std::string& line)
{
    std::string shown;
    for (std::size_t pos = 0; pos < line.size();)
    {
        const std::size_t length = Utf8SequenceLength(line, pos);
        char code[16];
        if (length == 0 ||
            (length == 1 && IsControlCharacter(static_cast<unsigned char>(line[pos]))))
        {
            std::snprintf(code, sizeof code, "\\x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(line[pos])));
            shown += code;
            ++pos;
            continue;
        }
        const char32_t c = DecodeUtf8(line.substr(pos, length)).front();
        if (IsControlCharacter(c) || c == kByteOrderMark)
        {
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            shown += code;
        }
        else
            shown.append(line, pos, length);
        pos += length;
    }
    return shown;
}
