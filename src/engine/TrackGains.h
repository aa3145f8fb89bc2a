#pragma once

#include <cstdint>

// A track's mixing gains, full scale 32768: left and right for stereo playback, their sum for
// mono.
struct TrackGains
{
    int16_t left = 0;
    int16_t right = 0;
    int16_t mono = 0;
    bool operator==(const TrackGains &) const = default;
};

// The divisor that keeps the gains of all tracks on one side within full scale: half the track
// count. A one-track recording uses the divisor of a two-track one, so its track is neither
// divided by zero nor quieter than each track of a pair.
int32_t gainDivisor(int32_t noOfTracks);

// Gains from a fader value (0 full level, 256 silent) and a pan position (-32 left, 32 right).
// A gain whose result does not fit 16 bits keeps its value from previous: such fader or pan
// values are refused by header validation, and a failed computation leaves the gain as it was.
TrackGains computeTrackGains(int32_t noOfTracks, int32_t volume, int32_t pan, TrackGains previous);
