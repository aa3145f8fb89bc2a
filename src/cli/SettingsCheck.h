#pragma once

class SettingsStore;

// The settings check the program makes before every playback, overdub and recording: what is
// out of range is reset and reported on standard error, and the run goes on.
// (Kept apart from the engine's headers, which name a buffer limit the same way.)
void checkSettings(SettingsStore &store);
