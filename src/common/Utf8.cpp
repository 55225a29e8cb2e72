/*
 * Checks, decodes and writes UTF-8. Utf8SequenceLength alone decides what is well-formed;
 * DecodeUtf8 steps through the text by its answer, and ValidUtf8 writes the decoded characters
 * back through AppendUtf8, so a malformed byte comes out as the three bytes of U+FFFD.
 */
#include "common/Utf8.h"

// pos must lie inside the text, since the lead byte is read before any check of the length.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0; // anything less is an overlong form
    // C0 and C1 are left out because they could only start overlong forms of characters below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    }
    else
        return 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (pos + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below the least 0x800 for three bytes, and ED A0 80 to the surrogate
    // 0xD800; both are refused.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    return length;
}

std::vector<char32_t> DecodeUtf8(const std::string& text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
    {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0)
        {
            out.push_back(kReplacementCharacter);
            // Moving on by one byte lets a good character right after a bad byte still be found.
            ++pos;
            continue;
        }
        char32_t c = static_cast<unsigned char>(text[pos]);
        if (length > 1)
        {
            // The mask keeps the lead byte's payload bits: 0x1F for a length of 2, 0x0F for 3,
            // 0x07 for 4.
            c &= 0x7F >> length;
            for (std::size_t i = 1; i < length; ++i)
                c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
        }
        out.push_back(c);
        pos += length;
    }
    return out;
}

// Takes c as it is, without a check for surrogates or the upper limit. 0x20AC, for example,
// becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string& out)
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

std::string ValidUtf8(const std::string& text)
{
    std::string valid;
    for (const char32_t c : DecodeUtf8(text))
        AppendUtf8(c, valid);
    return valid;
}

std::size_t Utf8Length(const std::string& valid)
{
    std::size_t count = 0;
    for (const char byte : valid)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80; // each but continuations
    return count;
}

bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
