#pragma once

class SettingsStore;

// The buffer settings a playback, overdub or recording run takes from the store just before it
// starts, with the transport's own defaults: until the user picks values in the options dialog a
// run uses a quarter-second time slice and one buffer per block.
struct RunSettings
{
    float TimeSlice; // seconds of sound held by all buffers together
    int NoOfBuffers;
    int BlockSize; // logical buffers per physical block
    // Let the operating system cache the recording file; only recording and overdub use it.
    bool WindowsFileBuffering;
};

RunSettings readRunSettings(const SettingsStore &store);
