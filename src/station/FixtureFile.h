#pragma once

// A fixture file: the sockets of a fixture, each named and bound to the port its unit is on.
//
//     # 4-up fixture on bench 3
//     S1 = usb:A50285BI
//     S3 = usb-path:1-1.3
//
// One socket a line, its name, "=" and the port as --port takes it; from # to the end of the
// line is a comment; blank lines are ignored; LF or CR LF; UTF-8 (a leading byte order mark is
// skipped, as editors on Windows write one).

#include <cstddef>
#include <string>
#include <vector>

#include "common/Texts.h"

// The longest socket name.
constexpr std::size_t kSocketNameLimit = 32;

struct FixtureSocket
{
    std::string name;     // 1 to kSocketNameLimit of A-Z, a-z, 0-9, '-', '_', '.'
    std::string port;     // as written, spaces around it taken off; not yet resolved
    std::size_t line = 0; // from 1, for naming the socket's line in a later message
};

struct FixtureReading
{
    bool ok = false;
    std::vector<FixtureSocket> sockets; // in the file's order, when ok
    // When not ok: the first malformed line (0: the file as a whole) and the message
    // "FILE:LINE: reason" (or "FILE: reason"), the reason in English and in the user's language.
    std::size_t line = 0;
    BothTexts error;
};

// Reads a fixture file's whole text; fileName only names it in the message. Reads no file
// itself. Malformed: a line without "=", a bad name, a name twice (S1 and s1 read alike to a
// person, so case is ignored), an empty port, a line that is not UTF-8 or holds a control
// character; and a fixture naming no socket.
FixtureReading ReadFixture(const std::string& text, const std::string& fileName);

// Whether a socket's name is one a fixture file may hold.
bool IsSocketName(const std::string& name);

// Reads the fixture file at path into its sockets; the error when it cannot be read ("cannot read
// the fixture FILE: reason") or a line is malformed ("FILE:LINE: reason"), nothing otherwise.
BothTexts ReadFixtureFile(const std::string& path, std::vector<FixtureSocket>& sockets);
