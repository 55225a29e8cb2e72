#pragma once

// What tarvex-cli prints: the port list as text or JSON, and the result of an operation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ports/PortDetails.h"
#include "ports/PortList.h"

// A JSON string literal, quotes included; bytes that are no valid UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// "40 F2 00 FA 01".
std::string HexBytes(const std::vector<unsigned char>& bytes);

// One line a port, as the window's selector shows its items.
std::string PortListText(const PortList& ports);
// One array of objects: name, description, manufacturer, vid, pid, serial, port_number, driver,
// by_id, location.
std::string PortListJson(const PortList& ports);
