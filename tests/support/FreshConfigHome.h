#pragma once

#include <string>

// A fresh, empty settings home (XDG_CONFIG_HOME) for the current test (Linux).
std::string UseFreshConfigHome();
// Removes every home made so far (the GUI test main does so after each test and at the end).
void RemoveFreshConfigHomes();
