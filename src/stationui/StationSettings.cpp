/*
 * Keeps two independent sets of entries in one named settings store: the last job and the window's
 * place. Each load or store function opens its own SettingsStore and works on the config inside
 * it; the storing ones end with Commit. Both directions share the key constants, so a changed key
 * no longer finds what was stored under the old one.
 */
#include "stationui/StationSettings.h"

#include "settings/SettingsNames.h"
#include "settings/SettingsStore.h"

namespace
{
const char* const kFixtureKey = "Fixture";
const char* const kJobPortKey = "Port";
const char* const kRangeKey = "Range";
const char* const kJobThresholdKey = "Threshold";
const char* const kStationKey = "Station";
const char* const kLotKey = "Lot";
const char* const kXKey = "WindowX";
const char* const kYKey = "WindowY";
const char* const kWidthKey = "WindowWidth";
const char* const kHeightKey = "WindowHeight";
const char* const kMaximizedKey = "WindowMaximized";

// Tells an entry that is absent (nullopt) from one stored as empty text (an empty string). The
// text comes back as UTF-8, which is how StationJob's strings are written out again.
std::optional<std::string> Text(const wxConfigBase& store, const char* key)
{
    wxString value;
    if (!store.Read(key, &value))
        return std::nullopt;
    return value.utf8_string();
}
} // namespace

StationJob LoadStoredJob()
{
    SettingsStore settings(kStationSettingsName, kStationSettingsGroup);
    const wxConfigBase& store = settings.Store();
    StationJob job;
    job.fixture = Text(store, kFixtureKey);
    // At most one port comes back, since StoreJob keeps the first alone: a job with two ports
    // loads with one.
    if (const std::optional<std::string> port = Text(store, kJobPortKey))
        job.ports = {*port};
    job.range = Text(store, kRangeKey).value_or("");
    job.threshold = Text(store, kJobThresholdKey).value_or("");
    job.station = Text(store, kStationKey);
    // Zero and negative numbers count as no lot; the check also keeps a stored -1 from becoming a
    // huge std::size_t.
    long lot = 0;
    if (store.Read(kLotKey, &lot) && lot > 0)
        job.lot = static_cast<std::size_t>(lot);
    return job;
}

void StoreJob(const StationJob& job)
{
    SettingsStore settings(kStationSettingsName, kStationSettingsGroup);
    wxConfigBase& store = settings.Store();
    // The fields behind these keys are written below only when set, so the old entries go first:
    // otherwise lot 7 of an earlier job would come back with a job that has none. Range and
    // threshold are written each time and overwrite themselves. The false keeps the group even
    // when its last entry goes.
    for (const char* key : {kFixtureKey, kJobPortKey, kStationKey, kLotKey})
        store.DeleteEntry(key, false);
    if (job.fixture)
        store.Write(kFixtureKey, wxString::FromUTF8(*job.fixture));
    if (!job.ports.empty())
        store.Write(kJobPortKey, wxString::FromUTF8(job.ports.front()));
    store.Write(kRangeKey, wxString::FromUTF8(job.range));
    store.Write(kJobThresholdKey, wxString::FromUTF8(job.threshold));
    if (job.station)
        store.Write(kStationKey, wxString::FromUTF8(*job.station));
    if (job.lot)
        store.Write(kLotKey, static_cast<long>(*job.lot));
    settings.Commit();
}

std::optional<StationPlace> LoadStationPlace()
{
    SettingsStore settings(kStationSettingsName, kStationSettingsGroup);
    const wxConfigBase& store = settings.Store();
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    // All four numbers are needed and the size must be positive, or there is no place at all. A
    // negative x or y is accepted, since a display left of or above the primary one has such
    // coordinates.
    if (!store.Read(kXKey, &x) || !store.Read(kYKey, &y) || !store.Read(kWidthKey, &width) ||
        !store.Read(kHeightKey, &height) || width <= 0 || height <= 0)
        return std::nullopt;
    StationPlace place;
    place.rect = wxRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                        static_cast<int>(height));
    // A missing flag reads as not maximized and does not discard the rectangle.
    store.Read(kMaximizedKey, &place.maximized, false);
    return place;
}

void StoreStationPlace(const StationPlace& place)
{
    SettingsStore settings(kStationSettingsName, kStationSettingsGroup);
    wxConfigBase& store = settings.Store();
    store.Write(kXKey, static_cast<long>(place.rect.x));
    store.Write(kYKey, static_cast<long>(place.rect.y));
    store.Write(kWidthKey, static_cast<long>(place.rect.width));
    store.Write(kHeightKey, static_cast<long>(place.rect.height));
    store.Write(kMaximizedKey, place.maximized);
    settings.Commit();
}
