/*
 * Turns a recording's format into a byte rate, and the free space divided by that rate into whole
 * seconds and the line that shows them.
 */
#include "engine/RecordingSpace.h"

#include "engine/OvWaveMultitrack.h"

#include <algorithm>
#include <cstdio>

namespace {

// h:mm:ss from an hour on, m:ss below.
std::string clockText(int64_t seconds)
{
    char text[32];
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    const int64_t secs = seconds % 60;
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(secs));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes),
                      static_cast<long long>(secs));
    }
    return text;
}

} // namespace

int64_t recordingBytesPerSecond(const OvWaveMultitrack &recording)
{
    // Widened to 64 bits before multiplying: 44100 samples a second with a frame size of 2 give
    // 176400.
    return int64_t {recording.SampleRate()} * std::max(recording.FrameSize(), 1) * 2;
}

RemainingTime remainingTime(int64_t freeBytes, int64_t bytesPerSecond)
{
    RemainingTime left;
    left.seconds = std::max<int64_t>(freeBytes, 0) / std::max<int64_t>(bytesPerSecond, 1);
    // Exactly 120 seconds is not yet low; 119 reads "Disk almost full: 1:59 left to record!".
    left.low = left.seconds < lowSpaceSeconds;
    left.text = left.low ? "Disk almost full: " + clockText(left.seconds) + " left to record!"
                         : "Disk space for " + clockText(left.seconds) + " of recording";
    return left;
}
