// Windows ends a window program with messages to its windows, which the toolkit turns into the
// close box's event; there are no signals to take.

#include "signals/EndOnSignal.h"

void EndOnSignals(EndOnSignalCall) {}
