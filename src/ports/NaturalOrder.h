#pragma once

// The order a technician expects of port names: ttyUSB2 before ttyUSB10. Runs of digits compare
// as the numbers they write, everything else byte by byte.

#include <string>

// Whether a comes before b. Names that differ only in leading zeros (ttyS01, ttyS1) are told
// apart by their bytes, so that no two different names are equal.
bool NaturalLess(const std::string& a, const std::string& b);
