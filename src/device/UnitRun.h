#pragma once

// The engine: one call runs one unit, the same under every front end. It checks the threshold,
// builds the command, takes the port the front end chooses, opens it with the device's line
// settings, lets the device settle, refuses a port another program holds, writes, finds out why
// it failed while the port is still in that state, closes, and writes the record. How to tell
// the user is each front end's own business. A run touches nothing process-wide but the record
// file: many runs may go at once, each on its own link and port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "ports/PortDetails.h"
#include "ports/PortFailure.h"
#include "records/Outcome.h"
#include "records/Record.h"
#include "records/RecordFile.h"
#include "serial/LinkReporter.h"

class rs232;

// The device's wait after the port opens, before the first byte.
constexpr unsigned long kDeviceSettleMs = 500;

// What ended a wait early: its exit status (0: nothing did) and its name ("SIGINT").
struct Interruption
{
    int status = 0;
    std::string by;
};

// Spends the settle time, or less when something ends it (nothing is sent then).
using SettleWait = std::function<Interruption(unsigned long ms)>;

// A port as the port table names it, with what is known of the device behind it.
struct UnitPort
{
    std::string name;
    PortDetails details;
};

// Why nothing was sent before any port was tried.
enum class Refusal
{
    None,
    InvalidThreshold, // the threshold's text is no threshold the device takes
    NoPort            // the front end had no port to give
};

struct UnitResult;

// The port to try: asked once before the first try, and again after each port that could not
// be opened (the result says why). None ends the run with the result as the hook leaves it: it
// may add to the reason, say that no port stands (tried false), or record an interruption.
using PortSource = std::function<std::optional<UnitPort>(UnitResult& result)>;

struct UnitRequest
{
    RecordOperation operation = RecordOperation::Program;
    std::string range = "4g"; // program: "4g" or "12g"
    std::string threshold;    // program: as typed
    PortSource port;
    SettleWait settle;
    LinkReporter reporter; // what the link says in the middle of a write; none: standard error
    LinkProgress progress; // told of each byte the port took; none: nobody
    // Where the record goes (none: no record), and what it says of who asked.
    std::optional<std::string> recordPath;
    std::string program; // "tarvex-programmer" or "tarvex-cli"
    std::string version;
    std::optional<std::string> unit;
    std::optional<std::string> station;
    std::optional<std::string> operatorName; // who works the station, as each front end asks
    // Which socket of several ("S1", or "1" for the first of several ports; none for one port),
    // which batch of a station (from 1; none outside one), and which try of this unit (from 1).
    std::optional<std::string> socket;
    std::optional<std::uint32_t> batch;
    std::uint32_t attempt = 1;
    // Where a failure is told, for the remedy in its reason (the record's error among them).
    FailureContext failureContext = FailureContext::WindowProgram;
};

struct UnitResult
{
    Outcome outcome = Outcome::Failed;
    Refusal refusal = Refusal::None;
    bool tried = false; // a port was opened, or tried
    UnitPort port;
    std::vector<unsigned char> bytes; // the command, as meant
    std::uint32_t sent = 0;           // how many the port took
    // Failed and Partial after a try: why, asked of the system before the port was closed.
    PortFailure failure;
    // Interrupted: what ended the settle wait (or the front end's wait for the port).
    Interruption interruption;
    // What the front end's port hook adds to the reason (the time waited), or, when no port was
    // tried, the whole reason.
    BothTexts reason;
    // When the operation began, and how long the port was open.
    std::chrono::system_clock::time_point started;
    std::chrono::steady_clock::duration duration{};
    // What became of the record: none when none was asked for or no port was tried.
    std::optional<RecordWriteResult> record;
};

UnitResult RunUnit(rs232& link, const UnitRequest& request);

// The command the request means, as RunUnit sends it; empty when its threshold is refused, for
// a front end that checks before it asks for the first unit.
std::vector<unsigned char> UnitCommand(const UnitRequest& request);

// The reason a run did not end as done, on one line: the record's error, in English; in the
// user's language for what a person reads.
std::string UnitErrorText(const UnitResult& result, TextLanguage language = TextLanguage::English,
                          FailureContext context = FailureContext::WindowProgram);
