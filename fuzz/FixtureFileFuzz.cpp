// A fixture file is written by hand, in any editor: whatever its bytes, the reading is a list of
// well-formed sockets or one error that names the file, and the sockets written back as plain
// lines read the same again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Texts.h"
#include "common/Utf8.h"
#include "station/FixtureFile.h"

namespace
{
bool CleanPort(const std::string& port)
{
    if (port.empty() || port.front() == ' ' || port.front() == '\t' || port.back() == ' ' ||
        port.back() == '\t' || port.find('#') != std::string::npos)
        return false;
    for (std::size_t pos = 0; pos < port.size();)
    {
        const std::size_t length = Utf8SequenceLength(port, pos);
        if (length == 0)
            return false;
        const unsigned char c = static_cast<unsigned char>(port[pos]);
        if (length == 1 && ((c < 0x20 && c != '\t') || c == 0x7F))
            return false;
        pos += length;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const FixtureReading reading = ReadFixture(text, "f");
    if (!reading.ok)
    {
        if (!reading.sockets.empty() || reading.error.english.compare(0, 2, "f:") != 0 ||
            reading.error.told.compare(0, 2, "f:") != 0)
            std::abort(); // an error that does not name the file, or sockets beside it
        return 0;
    }
    if (reading.sockets.empty() || !reading.error.Empty())
        std::abort();
    std::string again;
    std::size_t lastLine = 0;
    for (std::size_t i = 0; i < reading.sockets.size(); ++i)
    {
        const FixtureSocket& socket = reading.sockets[i];
        if (!IsSocketName(socket.name) || !CleanPort(socket.port) || socket.line <= lastLine)
            std::abort(); // a socket the rules do not allow, or out of order
        for (std::size_t k = 0; k < i; ++k)
        {
            if (SameIgnoringCase(reading.sockets[k].name, socket.name))
                std::abort(); // a name twice
        }
        lastLine = socket.line;
        again += socket.name + "=" + socket.port + "\n";
    }
    const FixtureReading reread = ReadFixture(again, "f");
    if (!reread.ok || reread.sockets.size() != reading.sockets.size())
        std::abort();
    for (std::size_t i = 0; i < reread.sockets.size(); ++i)
    {
        if (reread.sockets[i].name != reading.sockets[i].name ||
            reread.sockets[i].port != reading.sockets[i].port)
            std::abort(); // written back, it reads otherwise
    }
    return 0;
}
