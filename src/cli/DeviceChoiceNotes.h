#pragma once

#include "settings/AppState.h"

class SettingsStore;
class WaveService;

// The devices at the start of a command (EnumerateWaveDevices), with a line on standard error
// for each device chosen that is not there, the default standing in for it.
void findDevices(WaveService &service, SettingsStore &store, AppState &state,
                 DeviceDetail detail = DeviceDetail::WithFormats);
