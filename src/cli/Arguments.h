#pragma once

// The program's arguments after its name, as UTF-8.

#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
