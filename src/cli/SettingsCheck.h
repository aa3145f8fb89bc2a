#pragma once

class SettingsStore;

// The settings check the program makes before every playback, overdub and recording: what is
// out of range is reset, each setting reset is named on standard error with what it held and
// what it holds now, and the run goes on.
void checkSettings(SettingsStore &store);
