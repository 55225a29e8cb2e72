#include "cli/FixtureCommand.h"

#include <cstddef>
#include <optional>
#include <ostream>

#include "cli/CliOutput.h"
#include "cli/ExitStatus.h"
#include "ports/PortChoice.h"
#include "ports/PortDetails.h"
#include "ports/PortFailure.h"

CliRunResult UnreadFixture(const CliOptions& options, const BothTexts& unread, CliContext& context)
{
    Say(context, unread.told);
    context.err << UsageText();
    if (options.json)
        context.out << "[]\n"; // standard output stays JSON
    return CliRunResult{kExitUsage};
}

namespace
{
// What one socket reaches now.
struct SocketState
{
    const FixtureSocket* socket = nullptr;
    const PortEntry* port = nullptr; // the one port it reaches, held or not
    std::vector<std::string> ports;  // every port it fits
    BothTexts reason;                // why it cannot be programmed now; empty when it can
};

// The programs holding the port now, told from the system's process table: the port is not
// opened for that. Where that cannot be known (Windows) no holder is named.
BothTexts HeldBy(const PortEntry& port)
{
    BothTexts held;
    for (const PortHolder& holder : FindOtherHolders(kPortPathPrefix + port.name))
    {
        if (!held.Empty())
            held += BothTexts{", ", ", "};
        // TRANSLATORS: %1$s is a program's name, %2$s its process number.
        held += InBoth(held.Empty() ? N_("held by %1$s (process %2$s)") : N_("%1$s (process %2$s)"),
                       {holder.name, std::to_string(holder.pid)});
    }
    return held;
}

SocketState StateOf(const FixtureSocket& socket, const PortList& ports)
{
    SocketState state;
    state.socket = &socket;
    const PortChoice choice = ChoosePort(socket.port, ports);
    if (choice.found)
    {
        state.port = &ports[choice.index];
        state.ports = {state.port->name};
        state.reason = HeldBy(*state.port);
        return state;
    }
    state.ports = PortsFitting(socket.port, ports);
    state.reason = MatchesSeveral(state.ports);
    if (state.reason.Empty() && choice.ambiguous)
        state.reason = BothTexts{choice.reason, choice.told};
    if (state.reason.Empty())
        state.reason = InBoth(N_("not connected"));
    return state;
}

// "S1 = usb:A50285BI: /dev/ttyUSB0 (FT232R USB UART)"; a held port after its binding, unless
// the binding is the port's name already.
std::string Line(const SocketState& state)
{
    std::string line = state.socket->name + " = " + state.socket->port + ": ";
    if (state.port != nullptr && (state.reason.Empty() || state.port->name != state.socket->port))
        line += PortItemText(*state.port) + (state.reason.Empty() ? "" : ": ");
    return line + state.reason.told + "\n";
}

std::string Json(const SocketState& state)
{
    const auto orNull = [](const std::optional<std::string>& text)
    {
        return text ? JsonString(*text) : std::string("null");
    };
    std::string ports;
    for (const std::string& name : state.ports)
        ports += (ports.empty() ? "" : ", ") + JsonString(name);
    const bool reached = state.port != nullptr;
    return "{\"socket\": " + JsonString(state.socket->name) +
           ", \"binding\": " + JsonString(state.socket->port) +
           ", \"port\": " + orNull(reached ? std::optional(state.port->name) : std::nullopt) +
           ", \"description\": " +
           orNull(reached ? std::optional(state.port->details.description) : std::nullopt) +
           ", \"reason\": " +
           orNull(state.reason.Empty() ? std::nullopt : std::optional(state.reason.english)) +
           ", \"ports\": [" + ports + "]}";
}
} // namespace

CliRunResult RunFixture(const CliOptions& options, CliContext& context)
{
    std::vector<FixtureSocket> sockets;
    if (const BothTexts unread = ReadFixtureFile(*options.fixture, sockets); !unread.Empty())
        return UnreadFixture(options, unread, context);
    PortList ports;
    ListSerialPorts(ports, context.tableRoot);
    DescribePorts(ports, context.tableRoot);
    int status = kExitDone;
    std::string json;
    for (const FixtureSocket& socket : sockets)
    {
        const SocketState state = StateOf(socket, ports);
        if (!state.reason.Empty())
            status = kExitNoPort;
        if (options.json)
            json += (json.empty() ? "[" : ", ") + Json(state);
        else
            context.out << Line(state);
    }
    if (options.json)
        context.out << json << "]\n";
    return CliRunResult{status};
}
