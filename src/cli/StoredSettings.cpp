#include "cli/StoredSettings.h"

#include "settings/SettingsStore.h"
#include "settings/StoredChoices.h"

BothTexts FillFromSettings(const CliOptions& options, CliRequest& request)
{
    SetUpSettingsStore();
    const StoredChoices stored = ReadStoredChoicesOnly();
    const bool program = options.command != CliCommand::Zero;

    if (!options.port)
    {
        if (!stored.port || stored.port->empty())
            // TRANSLATORS: %s is the settings' key; Exit is the window's menu item.
            return InBoth(N_("--from-settings: no \"%s\" stored; give --port or choose a port in "
                             "the window and leave it through Exit"),
                          {kPortKey});
        request.port = *stored.port;
    }
    if (program && !options.threshold)
    {
        if (!stored.threshold || stored.threshold->empty())
            return InBoth(N_("--from-settings: no \"%s\" stored; give --threshold"),
                          {kThresholdKey});
        request.threshold = *stored.threshold;
    }
    // What the window sends: 12g for 1, 4g for anything else.
    if (program && !options.range)
        request.range = stored.sensitivity == kSensitivity12g ? "12g" : "4g";
    return {};
}
