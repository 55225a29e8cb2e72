#pragma once

#include <string>

// What python3's own JSON parser makes of json: the ascii() of expression, a Python expression
// over the parsed value d, with a newline; "" when json is no valid JSON.
std::string ParsedByPython(const std::string& json, const std::string& expression);
