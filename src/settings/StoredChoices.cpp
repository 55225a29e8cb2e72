/*
 * Reads each key relative to the store's current path, so the caller must select the group
 * beforehand; a missing key leaves its optional empty, distinct from a stored 0.
 */
#include "settings/StoredChoices.h"

#include <wx/config.h>

const char* const kPortKey = "Comport";
const char* const kSensitivityKey = "Sensitivity";
const char* const kThresholdKey = "Threshold";

StoredChoices ReadStoredChoices(const wxConfigBase& store)
{
    StoredChoices choices;
    wxString text;
    if (store.Read(kPortKey, &text))
        choices.port = text.utf8_string();
    long number = 0;
    if (store.Read(kSensitivityKey, &number))
        choices.sensitivity = number;
    if (store.Read(kThresholdKey, &text))
        choices.threshold = text.utf8_string();
    return choices;
}
