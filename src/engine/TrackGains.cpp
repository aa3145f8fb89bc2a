/*
 * Works out a track's left, right and mono gains from fader, pan and track count, each falling
 * back separately to its previous value.
 */
#include "engine/TrackGains.h"

#include <algorithm>
#include <limits>

namespace {

bool fits16(int64_t value)
{
    return value >= std::numeric_limits<int16_t>::min()
        && value <= std::numeric_limits<int16_t>::max();
}

int16_t sideGain(int64_t level, int64_t panWeight, int64_t divisor, int16_t previous)
{
    // 64-bit so that any fader or pan value read from a file keeps the arithmetic defined.
    const int64_t gain = (level * panWeight - 1) / divisor;
    return fits16(gain) ? static_cast<int16_t>(gain) : previous;
}

} // namespace

int32_t gainDivisor(int32_t noOfTracks)
{
    return std::max(1, noOfTracks / 2);
}

// With 8 tracks, volume 0 and pan 0 the divisor is 4, so each side gets (256 * 32 - 1) / 4 = 2047
// and mono 4094.
TrackGains computeTrackGains(int32_t noOfTracks, int32_t volume, int32_t pan, TrackGains previous)
{
    const int64_t level = 256 - int64_t {volume};
    const int64_t divisor = gainDivisor(noOfTracks);
    TrackGains gains;
    gains.left = sideGain(level, 32 - int64_t {pan}, divisor, previous.left);
    gains.right = sideGain(level, 32 + int64_t {pan}, divisor, previous.right);
    // Sums the sides as kept, so one that fell back enters with its previous value.
    const int64_t mono = int64_t {gains.left} + gains.right;
    gains.mono = fits16(mono) ? static_cast<int16_t>(mono) : previous.mono;
    return gains;
}
