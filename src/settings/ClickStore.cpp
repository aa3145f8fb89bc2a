/*
 * Reads and writes the click and pre-roll settings. A default-built ClickSettings supplies the
 * fallbacks, and ranges are enforced on reading only; saving writes the numbers as they are given.
 */
#include "settings/ClickStore.h"

#include "settings/SettingsStore.h"

#include <algorithm>
#include <cmath>

ClickSettings readClickSettings(const SettingsStore &store)
{
    const ClickSettings defaults;
    ClickSettings settings;
    settings.on = store.readBool(SettingKeys::ClickOn, defaults.on);
    settings.level = std::clamp(store.readInt(SettingKeys::ClickLevel, defaults.level), 0,
                                ClickSettings::MaxLevel);
    settings.countInBars
        = std::clamp(store.readInt(SettingKeys::ClickCountIn, defaults.countInBars), 0,
                     ClickSettings::MaxCountInBars);
    const float seconds
        = store.readFloat(SettingKeys::PreRollSeconds, float(defaults.preRollSeconds));
    // std::clamp would let NaN through, since comparisons with it are false, so finiteness is
    // tested first. Infinity also gives the default, not the maximum.
    settings.preRollSeconds = std::isfinite(seconds)
        ? std::clamp(double(seconds), 0.0, ClickSettings::MaxPreRollSeconds)
        : defaults.preRollSeconds;
    settings.preRollBars = std::clamp(store.readInt(SettingKeys::PreRollBars, defaults.preRollBars),
                                      0, ClickSettings::MaxPreRollBars);
    return settings;
}

bool saveClickSettings(SettingsStore &store, const ClickSettings &settings)
{
    bool saved = store.saveBool(SettingKeys::ClickOn, settings.on);
    // The call stands left of && so that an earlier failure does not keep this value from being
    // written; the result still stays false.
    saved = store.saveInt(SettingKeys::ClickLevel, settings.level) && saved;
    saved = store.saveInt(SettingKeys::ClickCountIn, settings.countInBars) && saved;
    saved = store.saveFloat(SettingKeys::PreRollSeconds, float(settings.preRollSeconds)) && saved;
    return store.saveInt(SettingKeys::PreRollBars, settings.preRollBars) && saved;
}
