/*
 * Turns the text of a fixture into an ordered list of sockets, or into one message about the first
 * thing wrong with it. ReadFixtureFile loads the bytes and passes them to ReadFixture, which takes
 * each line through the text checks, drops its comment, splits it at "=" and tests name,
 * repetition and port in that order. Every malformed case leaves through Malformed, so a failed
 * reading carries no sockets, not even the good ones before the bad line. Nothing is kept between
 * calls.
 */
#include "station/FixtureFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "common/Texts.h"
#include "common/Utf8.h"

namespace
{
const char kComment = '#';
const char kBinding = '=';
const char* const kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool IsUtf8(const std::string& text)
{
    // A length of 0 marks bytes that form no valid sequence; returning there also keeps the loop
    // from standing still.
    for (std::size_t pos = 0; pos < text.size();)
    {
        const std::size_t length = Utf8SequenceLength(text, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

// Why the line cannot be read as text, or null.
const char* TextProblem(const std::string& line)
{
    if (!IsUtf8(line))
        return N_("the line is not valid UTF-8; save the file as UTF-8");
    for (const char c : line)
    {
        if (c == '\r')
            return N_("a carriage return inside the line; lines end with LF or CR LF");
        // The cast matters where char is signed: bytes from 0x80 up, which belong to multi-byte
        // characters, would be negative and pass for control characters.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return N_("the line holds a control character");
    }
    return nullptr;
}

FixtureReading Malformed(const std::string& fileName, std::size_t line, const char* english,
                         std::initializer_list<std::string> arguments)
{
    FixtureReading reading;
    reading.line = line;
    const std::string where = line == 0 ? fileName + ": "
                                        : fileName + ":" + std::to_string(line) + ": ";
    reading.error = BothTexts{where, where};
    reading.error += InBoth(english, arguments);
    return reading;
}
} // namespace

bool IsSocketName(const std::string& name)
{
    if (name.empty() || name.size() > kSocketNameLimit)
        return false;
    for (const char c : name)
    {
        // Spelled out as ASCII ranges because isalnum depends on the locale. As only ASCII passes,
        // the size limit in bytes is also one in characters.
        const bool asciiAlnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9');
        if (!asciiAlnum && c != '-' && c != '_' && c != '.')
            return false;
    }
    return true;
}

FixtureReading ReadFixture(const std::string& text, const std::string& fileName)
{
    FixtureReading reading;
    std::size_t start = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    for (std::size_t number = 1; start < text.size(); ++number)
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps over the LF. A last line without one puts start past the end, which stops the loop
        // just the same.
        start = end + 1;
        // Takes off one CR only, that of a CR LF; any other is left for TextProblem to report.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        // Runs before the comment is cut off, so a bad byte inside a comment fails the file too.
        if (const char* problem = TextProblem(line))
            return Malformed(fileName, number, problem, {});
        line = Trimmed(line.substr(0, line.find(kComment)));
        if (line.empty())
            continue;

        // The first "=" splits the line, so later ones stay in the port: "S1 = a=b" gives S1 and
        // "a=b".
        const std::size_t equals = line.find(kBinding);
        if (equals == std::string::npos)
            return Malformed(fileName, number, N_("no \"=\" between a socket's name and its port"),
                             {});
        FixtureSocket socket{Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)),
                             number};
        if (socket.name.empty())
            return Malformed(fileName, number, N_("no socket name before \"=\""), {});
        if (!IsSocketName(socket.name))
            // TRANSLATORS: %1$s is the name as written, %2$s the most characters it may have.
            return Malformed(fileName, number,
                             N_("\"%1$s\" is not a socket name: a name is 1 to %2$s letters "
                                "(A to Z), digits, -, _ or ."),
                             {socket.name, std::to_string(kSocketNameLimit)});
        for (const FixtureSocket& earlier : reading.sockets)
        {
            if (SameIgnoringCase(earlier.name, socket.name))
                // TRANSLATORS: %1$s is a socket's name, %2$s the number of the line that
                // names it first.
                return Malformed(fileName, number,
                                 N_("the socket %1$s is named on line %2$s already"),
                                 {socket.name, std::to_string(earlier.line)});
        }
        if (socket.port.empty())
            return Malformed(fileName, number, N_("the socket %s names no port"), {socket.name});
        // Added only after all checks, so later lines are compared with valid names alone.
        reading.sockets.push_back(std::move(socket));
    }
    if (reading.sockets.empty())
        return Malformed(fileName, 0, N_("the fixture names no socket"), {});
    reading.ok = true;
    return reading;
}

BothTexts ReadFixtureFile(const std::string& path, std::vector<FixtureSocket>& sockets)
{
    // Binary, so that Windows translates no line ends and ReadFixture sees the bytes as stored.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        // TRANSLATORS: %1$s is the fixture file, %2$s the system's reason.
        return InBoth(N_("cannot read the fixture %1$s: %2$s"), {path, std::strerror(errno)});
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    FixtureReading reading = ReadFixture(text, path);
    if (!reading.ok)
        return reading.error;
    // Reached only on success; on an error the caller's list is left as it was.
    sockets = std::move(reading.sockets);
    return {};
}
