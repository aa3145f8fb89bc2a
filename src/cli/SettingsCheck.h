#pragma once

class SettingsStore;

// The settings check the program makes before every playback, overdub and recording: what is
// out of range is reset and reported on standard error, and the run goes on.
void checkSettings(SettingsStore &store);
