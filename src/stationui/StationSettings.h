#pragma once

// What the station keeps in its own settings store (kStationSettingsName, never the main
// window's): the last job the dialog was given, for the next start, and the window's place and
// size. The counts of a run are not settings and are never kept.

#include <optional>

#include <wx/gdicmn.h>

#include "stationui/StationJob.h"

// The job the dialog was last given; empty fields for what was never stored.
StationJob LoadStoredJob();
void StoreJob(const StationJob& job);

struct StationPlace
{
    wxRect rect;
    bool maximized = false;
};

std::optional<StationPlace> LoadStationPlace();
void StoreStationPlace(const StationPlace& place);
