/*
 * Builds one Record from a time and a running number; only the time, unit, outcome, sent count and
 * error vary between calls.
 */
#pragma once

// The records the record benches write: a day's operations at one station, one in 50 failed.

#include <chrono>
#include <cstdint>
#include <string>

#include "records/Record.h"

inline Record BenchRecord(std::int64_t ms, int n)
{
    Record record;
    // ms counts from the system_clock epoch, so 1000 gives one second after it.
    record.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
    record.program = "tarvex-cli";
    record.version = "1.0.0";
    record.host = "bench-3";
    record.user = "ana";
    record.port = "/dev/ttyUSB0";
    record.description = "FT232R USB UART";
    record.vid = "0403";
    record.pid = "6001";
    record.serial = "A50285BI";
    record.range = "4g";
    record.threshold = 250;
    record.bytes = {0x40, 0xF2, 0x00, 0xFA, 0x00};
    // n of 0, 50 or 100 gives a failed record with sent 0 and an error; 1 to 49 give Done with
    // sent 5, the length of bytes.
    record.outcome = n % 50 == 0 ? Outcome::Failed : Outcome::Done;
    record.sent = record.outcome == Outcome::Done ? 5 : 0;
    if (record.outcome != Outcome::Done)
        record.error = "cannot open /dev/ttyUSB0: Permission denied";
    record.duration = std::chrono::milliseconds(612);
    record.unit = "S/N " + std::to_string(n);
    record.station = "line 2";
    return record;
}
