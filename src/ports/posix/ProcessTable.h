#pragma once

// Where the reasons for a busy port look for the system's processes: their open files (to name
// the programs that hold the port) and their names (ModemManager probes new ports). A test sets
// a tree of its own to play a process the machine cannot run.

#include <string>

// The system's table: /proc.
extern const char* const kSystemProcessTable;

// The table the reasons use from now on; empty goes back to the system's.
void SetProcessTable(const std::string& root);
