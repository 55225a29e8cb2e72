#pragma once

// SIGTERM and a hang-up end a window program as its close box does, and never in the middle of
// a command: one in progress is finished first; over a box or an open list, once that is
// answered. A signal that the program was started ignoring (nohup) stays ignored. Call once the
// application object exists.

#include <functional>

// What a program does to end on a signal; status is the signal's exit status (128 + its number).
using EndOnSignalCall = std::function<void(int status)>;

// end: none closes the top window without saving the settings and leaves the main loop (the
// main window); a program whose work goes on in the background (the station) passes its own.
void EndOnSignals(EndOnSignalCall end = {});
