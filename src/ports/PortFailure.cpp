// The reasons for a port's failure, the same words on every platform and in both programs. The
// system's part (what an error number means, the node, who holds the port) is the platform's.

#include "ports/PortFailure.h"

#include <cstdio>
#include <utility>

#include "ports/PortFailurePlatform.h"
#include "ports/PortList.h"
#include "serial/rs232.h"

namespace
{
const char* const kTryAgain = "then try again.";

// Where the rule that keeps ModemManager away from the adapter goes.
const char* const kModemManagerRuleFile = "/etc/udev/rules.d/99-tarvex.rules";

// The port as the user chose it: without the prefix that only the system's call needs.
std::string ShownPort(const std::string& path)
{
    const std::string prefix = kPortPathPrefix;
    if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::string Octal(unsigned mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

std::string SystemWords(const PortFailure& failure)
{
    return failure.systemMessage.empty() ? std::string("no reason given by the system")
                                         : failure.systemMessage;
}

std::string ExplainPermission(const PortFailure& failure, const std::string& port)
{
    if (failure.owner.empty())
        return "You are not allowed to open " + port + " (" + SystemWords(failure) +
               "). Ask the administrator of this computer for access to the port.";

    std::string text = port + " belongs to user " + failure.owner + " and group " +
                       failure.group + " (mode " + Octal(failure.mode) + "), and " +
                       failure.user + " may not open it.\n\n";
    if (!failure.groupMayWrite)
        return text + "Only its owner may open it; joining a group does not help. A udev rule "
                      "that gives the port to a group (such as dialout, with MODE=\"0660\") "
                      "is needed: ask the administrator of this computer.";
    if (!failure.userListedInGroup)
        return text + failure.user + " is not in the group " + failure.group +
               ". Add the user to it with:\n\n    sudo usermod -aG " + failure.group + " " +
               failure.user + "\n\nthen log out and log in again (a new terminal is not enough).";
    if (!failure.processHasGroup)
        return text + failure.user + " was added to the group " + failure.group +
               ", but has not logged in again since. Log out and log in again (a new terminal "
               "is not enough).";
    return text + failure.user + " is in the group " + failure.group +
           ", yet the system refused the port (" + SystemWords(failure) +
           "). Ask the administrator of this computer.";
}

// ModemManager opens new modem-like ports to probe them, as root, so the user cannot see it
// hold the port; the udev property keeps it away from the adapter for good.
std::string ExplainModemManager(const PortFailure& failure, const std::string& port)
{
    const bool idsKnown = !failure.usbVendor.empty() && !failure.usbProduct.empty();
    const std::string vendor = idsKnown ? failure.usbVendor : "VVVV";
    const std::string product = idsKnown ? failure.usbProduct : "PPPP";
    return port +
           " is in use by another program. ModemManager is running and may be probing "
           "the port. To keep it away from the adapter, put this line in a file such as " +
           kModemManagerRuleFile + ":\n\n    ATTRS{idVendor}==\"" + vendor +
           "\", ATTRS{idProduct}==\"" + product + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n\n" +
           (idsKnown ? ""
                     : "with the adapter's USB vendor and product ids (as lsusb shows them) "
                       "in place of VVVV and PPPP, ") +
           "then run\n\n    sudo udevadm control --reload-rules\n\nunplug the adapter, plug it "
           "in again, " +
           kTryAgain;
}

std::string ExplainBusy(const PortFailure& failure, const std::string& port)
{
    std::string holders;
    for (const PortHolder& holder : failure.holders)
    {
        if (!holders.empty())
            holders += ", ";
        holders += (holder.name.empty() ? std::string("a program") : holder.name) +
                   " (process " + std::to_string(holder.pid) + ")";
    }
    if (holders.empty() && failure.modemManagerRuns)
        return ExplainModemManager(failure, port);
    if (holders.empty())
        return port + " is in use by another program. Close that program, " + kTryAgain;
    return port + " is in use by another program: " + holders + ". Close it, " + kTryAgain;
}
} // namespace

PortFailure DiagnoseOpenFailure(const rs232& link)
{
    PortFailure failure;
    failure.port = link.m_portName;
    failure.systemError = link.m_systemError;
    failure.systemMessage = link.m_systemMessage;
    failure.kind = link.m_systemError != 0
                       ? port_failure::ClassifyOpenError(link.m_systemError)
                       : PortFailureKind::OtherOpen;
    port_failure::InspectPort(failure);
    return failure;
}

PortFailure HeldByOthers(const std::string& path, std::vector<PortHolder> holders)
{
    PortFailure failure;
    failure.kind = PortFailureKind::Busy;
    failure.port = path;
    failure.holders = std::move(holders);
    return failure;
}

PortFailure DiagnoseWriteFailure(const rs232& link, std::uint32_t total)
{
    PortFailure failure;
    failure.kind = PortFailureKind::WriteFailed;
    failure.port = link.m_portName;
    failure.systemError = link.m_systemError;
    failure.systemMessage = link.m_systemMessage;
    failure.sent = link.m_bytesWritten;
    failure.total = total;
    return failure;
}

std::string ExplainFailure(const PortFailure& failure)
{
    const std::string port = ShownPort(failure.port);
    switch (failure.kind)
    {
    case PortFailureKind::None:
        return {};
    case PortFailureKind::PermissionDenied:
        return ExplainPermission(failure, port);
    case PortFailureKind::Busy:
        return ExplainBusy(failure, port);
    case PortFailureKind::Gone:
        return port + " is not there: the adapter was unplugged, or the system gave it another "
                      "name. Plug it in, choose the port again from the list, " +
               kTryAgain;
    case PortFailureKind::OtherOpen:
        return port + " could not be opened or set up: " + SystemWords(failure) +
               ". Check the adapter and its cable, " + kTryAgain;
    case PortFailureKind::WriteFailed:
        return "The port took " + std::to_string(failure.sent) + " of the " +
               std::to_string(failure.total) + " bytes of the command, then failed (" +
               SystemWords(failure) +
               ").\n\nThe sensor may be partly programmed: reconnect it and press Program again.";
    }
    return {};
}
