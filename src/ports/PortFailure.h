#pragma once

// Why an operation on a port failed, as data first (what failed, the system's error, the group
// or the holder found) and words second, made here for both programs so that the same case reads
// the same in the window's box, on tarvex-cli's standard error and in its --json.

#include <cstdint>
#include <string>
#include <vector>

#include "common/LinkFailure.h"

enum class PortFailureKind
{
    None,             // nothing failed
    PermissionDenied, // the user may not open the port
    Busy,             // another program holds the port
    Gone,             // no such port: unplugged, renamed, never there
    OtherOpen,        // any other failure to open or set up the port
    WriteFailed       // the port was open and a byte write failed
};

struct PortHolder
{
    long pid = 0;
    std::string name; // the program's name as the system shows it
};

struct PortFailure
{
    PortFailureKind kind = PortFailureKind::None;
    std::string port;          // the path that was opened
    int systemError = 0;       // errno on Linux, GetLastError on Windows; 0 when none
    std::string systemMessage; // the system's own words for systemError

    // PermissionDenied, read from the node (Linux).
    std::string owner;
    std::string group;
    unsigned mode = 0;              // the permission bits
    bool groupMayWrite = false;     // false: only the owner may open it (a udev rule is needed)
    std::string user;               // who runs the program
    bool userListedInGroup = false; // the group names the user...
    bool processHasGroup = false;   // ...and the process has it (false: log out and in again)

    // Busy: the programs found holding the port; empty when the system does not show them.
    std::vector<PortHolder> holders;
    // Busy, no holder shown, and ModemManager runs: it may be probing the port (Linux). The
    // adapter's USB ids for the rule that keeps it away; empty when the port has none known.
    bool modemManagerRuns = false;
    std::string usbVendor;
    std::string usbProduct;

    // WriteFailed: how many bytes of the command the port accepted before the failure, and
    // whether the system's error says the device went away (unplugged) rather than that it
    // refused the bytes.
    std::uint32_t sent = 0;
    std::uint32_t total = 0;
    bool deviceGone = false;
};

// What went wrong when the link opened the port at path, or wrote total bytes to it, from what
// the link knows of its failure. Call right after the failure: the system is asked about the
// port (its node, who holds it) there and then.
PortFailure DiagnoseOpenFailure(const std::string& path, const LinkFailure& link);
PortFailure DiagnoseWriteFailure(const std::string& path, const LinkFailure& link,
                                 std::uint32_t total);

// The programs other than this one that have the port's device open, whichever path they opened
// it by, even without a lock: what they read or write mixes with the command. Ask after opening
// the port and before its first byte. Empty on Windows, which gives a port to one program.
std::vector<PortHolder> FindOtherHolders(const std::string& path);

// The port at path held by those programs: told as a port that another program has locked.
PortFailure HeldByOthers(const std::string& path, std::vector<PortHolder> holders);

// Where the failure is told and what was being done: the remedy names what the user does next
// there, and only a program command can leave a sensor partly programmed.
enum class FailureContext
{
    WindowProgram, // the window's Program button
    WindowZero,    // the window's Send Zero Command button
    CliProgram,    // tarvex-cli program: the command is run again
    CliZero,       // tarvex-cli zero
    StationUnit    // a unit of tarvex-cli station: the unit is scanned again
};

// The reason in plain words and what to do about it, for a box's secondary text or a line on
// standard error, in the program's language. In English, plain ASCII apart from what the system
// or the device named.
std::string ExplainFailure(const PortFailure& failure,
                           FailureContext context = FailureContext::WindowProgram);
// The same in English whatever the program's language, for what scripts and files read: the
// record's error, --json.
std::string ExplainFailureInEnglish(const PortFailure& failure,
                                    FailureContext context = FailureContext::WindowProgram);
