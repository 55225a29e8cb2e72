#pragma once

// tarvex-cli fixture FILE: what each socket of a fixture reaches now, without opening a port;
// and the reading of a fixture file that program and zero share with it.

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "common/Texts.h"
#include "ports/PortList.h"
#include "station/FixtureFile.h"

// Reads the fixture file into its sockets; the usage error when it cannot be read or a line is
// malformed ("FILE:LINE: reason"), nothing otherwise.
BothTexts ReadFixtureFile(const std::string& path, std::vector<FixtureSocket>& sockets);

// That usage error told, with the usage; --json an empty array.
CliRunResult UnreadFixture(const CliOptions& options, const BothTexts& unread, CliContext& context);

// The listed ports a binding fits, each alone, in the list's order.
std::vector<std::string> PortsFitting(const std::string& binding, const PortList& ports);

// "matches N ports: A, B" for a binding that fits several ports; nothing for fewer than two.
BothTexts MatchesSeveral(const std::vector<std::string>& names);

// One line a socket (--json: an array of objects); exit 0 when every socket reaches exactly one
// port that no other program holds, 3 otherwise, 2 for a file that cannot be read.
CliRunResult RunFixture(const CliOptions& options, CliContext& context);
