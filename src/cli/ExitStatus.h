#pragma once

// tarvex-cli's exit statuses, as --help lists them. When several apply, a failure of the device
// operation wins, then an interruption, then 8, then 7.

enum CliExitStatus
{
    kExitDone = 0,
    kExitWriteFailed = 1,
    kExitUsage = 2,
    kExitNoPort = 3,
    kExitPermissionDenied = 4,
    kExitBusy = 5,
    kExitOpenFailed = 6,
    kExitOutputFailed = 7,  // the result could not be written to standard output
    kExitRecordFailed = 8,  // a record asked for explicitly could not be written
    kExitDatabaseFailed = 9 // records push: the database could not be reached or refused rows
};

// An interruption ends the program with 128 and the signal's number, as a shell reports it.
constexpr int kExitHangUp = 129;        // SIGHUP
constexpr int kExitConsoleClosed = 129; // the console window was closed (Windows)
constexpr int kExitInterrupted = 130;   // Ctrl-C, SIGINT
constexpr int kExitQuit = 131;          // SIGQUIT
constexpr int kExitTerminated = 143;    // SIGTERM
