// The reasons for a port's failure, the same words on every platform and in both programs. The
// system's part (what an error number means, the node, who holds the port) is the platform's.

#include "ports/PortFailure.h"

#include <cstdio>
#include <utility>

#include "common/Texts.h"
#include "ports/PortFailurePlatform.h"
#include "ports/PortList.h"

namespace
{
// Where the rule that keeps ModemManager away from the adapter goes.
const char* const kModemManagerRuleFile = "/etc/udev/rules.d/99-tarvex.rules";

// The words in one language: the user's, or English for what scripts and files read.
struct Words
{
    TextLanguage language;

    // N_ only marks a text for the translators; it is looked up here, at the call, so the same
    // explaining code serves both languages.
    std::string operator()(const char* english,
                           std::initializer_list<std::string> arguments = {}) const
    {
        return TextIn(language, english, arguments);
    }
};

// The port as the user chose it: without the prefix that only the system's call needs.
std::string ShownPort(const std::string& path)
{
    // Only a prefix at the very start is dropped. A path shorter than the prefix simply compares
    // unequal and comes back whole.
    const std::string prefix = kPortPathPrefix;
    if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
        return path.substr(prefix.size());
    return path;
}

std::string Octal(unsigned mode)
{
    // The mask leaves at most four octal digits, so they fit with their end mark: a mode of
    // 020660, file type included, gives "0660".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

std::string SystemWords(const PortFailure& failure, const Words& words)
{
    const std::string system = port_failure::SystemWords(failure, words.language);
    return system.empty() ? words(N_("no reason given by the system")) : system;
}

std::string ExplainPermission(const PortFailure& failure, const std::string& port,
                              const Words& words)
{
    // Without an owner there is nothing to say about group or mode, so the system's own words
    // carry the message.
    if (failure.owner.empty())
        return words(N_("You are not allowed to open %1$s (%2$s). Ask the administrator of this "
                        "computer for access to the port."),
                     {port, SystemWords(failure, words)});

    const std::string text =
        words(N_("%1$s belongs to user %2$s and group %3$s (mode %4$s), and %5$s may not open it."),
              {port, failure.owner, failure.group, Octal(failure.mode), failure.user}) +
        "\n\n";
    // From here the order of the checks matters, as each advice holds only once the earlier ones
    // are ruled out. With mode 0600, for instance, adding the user to the group would change
    // nothing, so this comes before the usermod advice.
    if (!failure.groupMayWrite)
        return text +
               words(N_("Only its owner may open it; joining a group does not help. A udev "
                        "rule that gives the port to a group (such as dialout, with "
                        "MODE=\"0660\") is needed: ask the administrator of this computer."));
    if (!failure.userListedInGroup)
        return text + words(N_("%1$s is not in the group %2$s. Add the user to it with:\n\n    "
                               "sudo usermod -aG %2$s %1$s\n\nthen log out and log in again (a new "
                               "terminal is not enough)."),
                            {failure.user, failure.group});
    // A process gets its groups at login, so a user can be listed in the group while this program
    // still runs without it.
    if (!failure.processHasGroup)
        return text + words(N_("%1$s was added to the group %2$s, but has not logged in again "
                               "since. Log out and log in again (a new terminal is not enough)."),
                            {failure.user, failure.group});
    // Owner, group and login all look right here, so the cause lies elsewhere and the system's
    // reason is added as the only clue left.
    return text + words(N_("%1$s is in the group %2$s, yet the system refused the port (%3$s). Ask "
                           "the administrator of this computer."),
                        {failure.user, failure.group, SystemWords(failure, words)});
}

// ModemManager opens new modem-like ports to probe them, as root, so the user cannot see it
// hold the port; the udev property keeps it away from the adapter for good.
std::string ExplainModemManager(const PortFailure& failure, const std::string& port,
                                const Words& words)
{
    // Both ids or neither: with just one known, the rule still shows VVVV and PPPP, and the text
    // that explains how to fill them in is chosen.
    const bool idsKnown = !failure.usbVendor.empty() && !failure.usbProduct.empty();
    // The rule is put together outside the translated text and passed in as an argument, so no
    // translation can alter what the user has to copy. With ids 1234 and 5678 it starts
    // ATTRS{idVendor}=="1234", ATTRS{idProduct}=="5678".
    const std::string rule = std::string(R"(ATTRS{idVendor}==")") +
                             (idsKnown ? failure.usbVendor : "VVVV") + R"(", ATTRS{idProduct}==")" +
                             (idsKnown ? failure.usbProduct : "PPPP") +
                             R"(", ENV{ID_MM_DEVICE_IGNORE}="1")";
    const std::string reload = "sudo udevadm control --reload-rules";
    if (idsKnown)
        return words(N_("%1$s is in use by another program. ModemManager is running and may be "
                        "probing the port. To keep it away from the adapter, put this line in a "
                        "file such as %2$s:\n\n    %3$s\n\nthen run\n\n    %4$s\n\nunplug the "
                        "adapter, plug it in again, then try again."),
                     {port, kModemManagerRuleFile, rule, reload});
    return words(N_("%1$s is in use by another program. ModemManager is running and may be probing "
                    "the port. To keep it away from the adapter, put this line in a file such as "
                    "%2$s:\n\n    %3$s\n\nwith the adapter's USB vendor and product ids (as lsusb "
                    "shows them) in place of VVVV and PPPP, then run\n\n    %4$s\n\nunplug the "
                    "adapter, plug it in again, then try again."),
                 {port, kModemManagerRuleFile, rule, reload});
}

// Names the programs that hold the port when any were found, as in "NAME (process 412), NAME
// (process 530)". Only with no holder known does it turn to ModemManager, and then only if that is
// running; a known holder is the better answer.
std::string ExplainBusy(const PortFailure& failure, const std::string& port, const Words& words)
{
    std::string holders;
    for (const PortHolder& holder : failure.holders)
    {
        if (!holders.empty())
            holders += ", ";
        // A holder without a name still gets its process number, which is enough to find it.
        holders += words(N_("%1$s (process %2$s)"),
                         {holder.name.empty() ? words(N_("a program")) : holder.name,
                          std::to_string(holder.pid)});
    }
    if (holders.empty() && failure.modemManagerRuns)
        return ExplainModemManager(failure, port, words);
    if (holders.empty())
        return words(N_("%s is in use by another program. Close that program, then try again."),
                     {port});
    return words(N_("%1$s is in use by another program: %2$s. Close it, then try again."),
                 {port, holders});
}

// What to do after a failed write, where the failure is told: before the first byte, and after
// some of the command went out.
struct WriteRemedy
{
    // Follows a text saying that nothing reached the sensor, so repeating the action is all it
    // asks for.
    const char* nothingSent;
    // Null when the advice is already part of the sentence in ExplainWriteFailure; it must be
    // tested before it is used as a text.
    const char* partlySent;
};

// Gives the texts still marked but untranslated; the caller puts them into its language.
WriteRemedy RemedyOf(FailureContext context)
{
    switch (context)
    {
    // Leaves the switch for the return at the end, which also serves a value that is none of the
    // cases.
    case FailureContext::WindowProgram: break;
    case FailureContext::WindowZero:
        return {N_("Check that the adapter is plugged in, then send the zero command again."),
                N_("The sensor may have taken part of the zero command: reconnect it and send the "
                   "zero command again.")};
    case FailureContext::CliProgram:
        return {N_("Check that the adapter is plugged in, then run the command again."),
                N_("The sensor may be partly programmed: reconnect it and run the command again.")};
    case FailureContext::CliZero:
        return {N_("Check that the adapter is plugged in, then run the command again."),
                N_("The sensor may have taken part of the zero command: reconnect it and run the "
                   "command again.")};
    case FailureContext::StationUnit:
        return {N_("Check that the adapter is plugged in, then scan the unit again."),
                N_("The sensor may be partly programmed: reconnect it and scan the unit again.")};
    }
    return {N_("Check that the adapter is plugged in, then press Program again."), nullptr};
}

// What a failed write left on the sensor, and what to do next.
std::string ExplainWriteFailure(const PortFailure& failure, const Words& words,
                                FailureContext context)
{
    const std::string reason = SystemWords(failure, words);
    const WriteRemedy remedy = RemedyOf(context);
    // Zero bytes sent means the sensor is as it was. From one byte on, its state is unknown, so
    // the other texts ask for a reconnect first.
    if (failure.sent == 0)
        return words(N_("The port failed before the first byte of the command went out (%s): "
                        "nothing reached the sensor."),
                     {reason}) +
               "\n\n" + words(remedy.nothingSent);
    const std::string sent = std::to_string(failure.sent);
    const std::string total = std::to_string(failure.total);
    // Here the count and the advice form a single translated text; for the other contexts the
    // advice is added as a paragraph of its own.
    if (remedy.partlySent == nullptr)
        return words(N_("The port took %1$s of the %2$s bytes of the command, then failed "
                        "(%3$s).\n\nThe sensor may be partly programmed: reconnect it and press "
                        "Program again."),
                     {sent, total, reason});
    return words(N_("The port took %1$s of the %2$s bytes of the command, then failed (%3$s)."),
                 {sent, total, reason}) +
           "\n\n" + words(remedy.partlySent);
}

// Picks the text by the failure's kind, with the port's name shortened once for all of them. Only
// a failed write depends on the context. No failure gives an empty text.
std::string Explain(const PortFailure& failure, const Words& words, FailureContext context)
{
    const std::string port = ShownPort(failure.port);
    switch (failure.kind)
    {
    case PortFailureKind::None: return {};
    case PortFailureKind::PermissionDenied: return ExplainPermission(failure, port, words);
    case PortFailureKind::Busy: return ExplainBusy(failure, port, words);
    case PortFailureKind::Gone:
        return words(N_("%s is not there: the adapter was unplugged, or the system gave it another "
                        "name. Plug it in, choose the port again from the list, then try again."),
                     {port});
    case PortFailureKind::OtherOpen:
        return words(N_("%1$s could not be opened or set up: %2$s. Check the adapter and its "
                        "cable, then try again."),
                     {port, SystemWords(failure, words)});
    case PortFailureKind::WriteFailed: return ExplainWriteFailure(failure, words, context);
    }
    // Reached only by a value that is none of the kinds above.
    return {};
}
} // namespace

// Turns a failed open into a failure that can be explained. InspectPort gets nothing but the
// failure itself, so the path, the system's error and the kind are filled in before it is called.
PortFailure DiagnoseOpenFailure(const std::string& path, const LinkFailure& link)
{
    PortFailure failure;
    failure.port = path;
    failure.systemError = link.systemError;
    failure.systemMessage = link.systemMessage;
    // Error 0 means the system gave no number to classify, so the failure is told as one of
    // opening or setting up the port.
    failure.kind = link.systemError != 0 ? port_failure::ClassifyOpenError(link.systemError)
                                         : PortFailureKind::OtherOpen;
    port_failure::InspectPort(failure);
    return failure;
}

// For a port known to be held without the system having refused it: the kind is set directly, no
// error is recorded and the port is not inspected.
PortFailure HeldByOthers(const std::string& path, std::vector<PortHolder> holders)
{
    PortFailure failure;
    failure.kind = PortFailureKind::Busy;
    failure.port = path;
    failure.holders = std::move(holders);
    return failure;
}

// The kind is fixed here, not worked out from the error number. What decides the text later is
// sent: with total 40, a sent of 0 tells that nothing reached the sensor, and 12 tells "12 of the
// 40 bytes".
PortFailure DiagnoseWriteFailure(const std::string& path, const LinkFailure& link,
                                 std::uint32_t total)
{
    PortFailure failure;
    failure.kind = PortFailureKind::WriteFailed;
    failure.port = path;
    failure.systemError = link.systemError;
    failure.systemMessage = link.systemMessage;
    failure.sent = link.bytesWritten;
    failure.total = total;
    // Kept for callers; the explanation of a failed write does not look at it.
    failure.deviceGone = port_failure::WriteErrorMeansGone(link.systemError);
    return failure;
}

// Explaining only reads the failure, so the same one can be told here and also in English for a
// record.
std::string ExplainFailure(const PortFailure& failure, FailureContext context)
{
    return Explain(failure, Words{TextLanguage::User}, context);
}

std::string ExplainFailureInEnglish(const PortFailure& failure, FailureContext context)
{
    return Explain(failure, Words{TextLanguage::English}, context);
}
