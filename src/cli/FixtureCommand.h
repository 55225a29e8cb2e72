#pragma once

// tarvex-cli fixture FILE: what each socket of a fixture reaches now, without opening a port;
// and the reading of a fixture file that program and zero share with it.

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "common/Texts.h"
#include "ports/PortChoice.h"
#include "ports/PortList.h"
#include "station/FixtureFile.h"

// That usage error told, with the usage; --json an empty array.
CliRunResult UnreadFixture(const CliOptions& options, const BothTexts& unread, CliContext& context);

// One line a socket (--json: an array of objects); exit 0 when every socket reaches exactly one
// port that no other program holds, 3 otherwise, 2 for a file that cannot be read.
CliRunResult RunFixture(const CliOptions& options, CliContext& context);
