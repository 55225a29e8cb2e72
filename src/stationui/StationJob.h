#pragma once

// The station's job: what the engineer set, on the command line as tarvex-cli station takes it or
// in the job dialog, read and checked before any port is opened. The window shows it and offers
// nothing that changes it: a new job is a new start.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/Texts.h"

struct StationJob
{
    std::optional<std::string> fixture; // the fixture file; or
    std::vector<std::string> ports;     // the ports, each a socket named by its place from 1
    std::string range;                  // "4g" or "12g"
    std::string threshold;              // as given
    std::optional<std::string> station;
    std::optional<std::string> operatorName; // who works the station, for the records
    std::optional<std::size_t> lot;          // units done that end the run
    unsigned retry = 0;                      // more attempts of a unit that ended partial or failed
    bool repeat = false;                     // an identifier done before may be programmed again
    std::optional<std::string> recordFile;   // none: the default record file
    bool noRecord = false;
};

// A socket of the job: its name and the port it is bound to, as --port takes it.
struct JobSocket
{
    std::string name;
    std::string binding;
};

// The most retries a job takes, and the largest lot.
constexpr unsigned kRetryLimit = 99; // as tarvex-cli takes it
constexpr unsigned long kLotLimit = 999999;

struct JobArguments
{
    bool given = false; // any argument at all: without one the job dialog asks
    StationJob job;
    BothTexts error; // what is wrong with the arguments
};

// The arguments after the program's name.
JobArguments ReadJobArguments(const std::vector<std::string>& args);

// The lot's size as typed (empty: no lot); the error when it is no whole number from 1.
BothTexts SetLot(StationJob& job, const std::string& text);

// What is wrong with the job as a whole, asked of the files and the port table without opening
// a port: both of --fixture and --port or neither, a range or threshold the device refuses, a lot
// or retry out of bounds, a fixture that cannot be read or has a malformed line, two sockets that
// are one port. Fills the sockets when nothing is; tableRoot: where the ports are listed from.
BothTexts CheckJob(const StationJob& job, std::vector<JobSocket>& sockets,
                   const std::string& tableRoot);

// Where the records go: none with --no-record.
std::optional<std::string> JobRecordPath(const StationJob& job);

// The job in one line, in the user's language: range, threshold, fixture or ports, station, lot.
std::string JobLine(const StationJob& job);
