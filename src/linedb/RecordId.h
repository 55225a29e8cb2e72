#pragma once

// The key a record is kept by in the line's database. A line written with an id keeps it; an
// older line has none, and gets one made from its exact bytes, so that pushing it again, from
// any machine, finds the same row.

#include <string>
#include <string_view>

// A name-based UUID (version 5, SHA-1) of the bytes in our own namespace, in lower-case hex
// with dashes: "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx".
std::string NameBasedRecordId(std::string_view bytes);

// SHA-1 of the bytes, 20 bytes long.
std::string Sha1(std::string_view bytes);
