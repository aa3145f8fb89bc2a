#pragma once

#include "settings/SettingKeys.h"

#include <QString>
#include <array>
#include <vector>

class SettingsStore;

// Shown by the window when ValidateSettings had to reset something.
inline constexpr char InvalidSettingMessage[]
    = "An invalid registry entry was detected, and has been reset. Press OK to continue.";

// The ranges the options dialog offers; a stored value outside them came from elsewhere.
inline constexpr float MinTimeSlice = 0.1f;
inline constexpr float MaxTimeSlice = 16.0f;
inline constexpr int MaxNoOfTracks = 8;
inline constexpr int MaxSettingNoOfBuffers = 32;
inline constexpr int MaxBlockSize = 8;
inline constexpr int MaxRecordDelay = 240;
inline constexpr std::array<int, 10> RecordDelays {1, 2, 5, 10, 20, 30, 40, 60, 120, 240};

// Compared in single precision, so "0.1" and "16" are inside.
bool isValidTimeSlice(float seconds);
bool isValidNoOfTracks(int tracks);
// An even number from 2 to 32.
bool isValidNoOfBuffers(int buffers);
bool isValidSampleRate(int hertz);
bool isValidBlockSize(int buffersPerBlock);
bool isValidRecordDelay(int seconds);

// Seeds the store on the first run, when "Options"/"Initialise" is absent or exactly "No".
// Returns true when it has just seeded, false when the store was already initialised (then it
// writes nothing). firstDirectory (the recordings folder) becomes the file browser's first
// directory.
bool InitialiseSettings(SettingsStore &store, const QString &firstDirectory);

// A key ValidateSettings found out of range (or not parsing) and replaced.
struct SettingReset
{
    SettingKey key;
    QString found;
    QString resetTo;
};

// Runs every check, in a fixed order, and saves the reset value of each key that is out of range
// or does not parse. An absent key reads as its reset value, which is valid, and stays absent.
// Returns what was reset, in the order of the checks.
std::vector<SettingReset> ResetInvalidSettings(SettingsStore &store);

// The same; true when nothing was reset.
bool ValidateSettings(SettingsStore &store);
