#pragma once

// What the reasons for a port's failure ask of the operating system: which kind of failure an
// error number means, and what the system can tell about the port (its node, who holds it).
// One implementation per platform, chosen by the build; the words stay in PortFailure.cpp.

#include "common/Texts.h"
#include "ports/PortFailure.h"

namespace port_failure
{
// The kind of failure an error number of the open or set-up calls means.
PortFailureKind ClassifyOpenError(int systemError);

// Whether an error number of a write means that the device went away (unplugged) rather than
// that it refused the bytes.
bool WriteErrorMeansGone(int systemError);

// Fills in what the system tells about the failed port for the failure's kind: owner, group and
// mode and the user's membership for PermissionDenied, the programs holding it for Busy.
void InspectPort(PortFailure& failure);

// The system's words for the failure's error: in English whatever the user's language, for what
// scripts and files read, or in the user's language. Empty when the failure has no words.
std::string SystemWords(const PortFailure& failure, TextLanguage language);
} // namespace port_failure
