#pragma once

#include "engine/ClickSettings.h"

class SettingsStore;

// The metronome's settings as the store keeps them; a value out of its range is taken as its
// nearest bound and one that does not parse as the default, so a hand-edited store never stops
// a run.
ClickSettings readClickSettings(const SettingsStore &store);
// Writes every value; false when the store could not be written.
bool saveClickSettings(SettingsStore &store, const ClickSettings &settings);
