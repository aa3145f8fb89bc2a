#pragma once

#include "engine/format/FreeSpace.h"

#include <cstdint>
#include <optional>
#include <string>

class OvWaveMultitrack;

// How long the free space of a recording's file system lasts at the rate a take fills it.

// Below this many seconds of space left the user is warned.
inline constexpr int64_t lowSpaceSeconds = 120;

// Bytes a plain recording adds per second of sound: it writes whole frames, every track of them.
int64_t recordingBytesPerSecond(const OvWaveMultitrack &recording);

struct RemainingTime
{
    int64_t seconds = 0;
    bool low = false; // below lowSpaceSeconds
    std::string text; // as the status panel shows it
};

// The time freeBytes last at bytesPerSecond (at least 1).
RemainingTime remainingTime(int64_t freeBytes, int64_t bytesPerSecond);
