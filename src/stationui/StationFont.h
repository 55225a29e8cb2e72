#pragma once

// Type that a person reads from a metre away: the system's font, scaled.

#include <wx/font.h>

wxFont StationFont(double scale, bool bold = false);
