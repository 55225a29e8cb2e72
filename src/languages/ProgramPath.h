#pragma once

// The running program's own file, asked of the system rather than of the toolkit: tarvex-cli
// sets its language before it starts the toolkit. Empty when the system does not tell.

#include <string>

std::string ProgramPath();
