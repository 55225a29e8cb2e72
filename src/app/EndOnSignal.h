#pragma once

// SIGTERM and a hang-up end the window program as its close box does, without saving the
// settings, and never in the middle of a command: one in progress is finished first; over a box
// or the open port list, once that is answered. A signal that the program was started ignoring
// (nohup) stays ignored. Call once the application object exists.
void EndOnSignals();
