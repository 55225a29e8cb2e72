#include "ports/NaturalOrder.h"

#include <cstddef>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the run of digits that starts at from.
std::size_t DigitsEnd(const std::string& text, std::size_t from)
{
    while (from < text.size() && IsDigit(text[from]))
        ++from;
    return from;
}

// The first digit of the run from..end that is not a leading zero (end when all are).
std::size_t SignificantStart(const std::string& text, std::size_t from, std::size_t end)
{
    while (from < end && text[from] == '0')
        ++from;
    return from;
}
} // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size())
    {
        if (IsDigit(a[i]) && IsDigit(b[j]))
        {
            // Compared as text once the leading zeros are gone: numbers of any length.
            const std::size_t aEnd = DigitsEnd(a, i);
            const std::size_t bEnd = DigitsEnd(b, j);
            const std::size_t aFrom = SignificantStart(a, i, aEnd);
            const std::size_t bFrom = SignificantStart(b, j, bEnd);
            if (aEnd - aFrom != bEnd - bFrom)
                return aEnd - aFrom < bEnd - bFrom;
            const int order = a.compare(aFrom, aEnd - aFrom, b, bFrom, bEnd - bFrom);
            if (order != 0)
                return order < 0;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();
    return a < b;
}
