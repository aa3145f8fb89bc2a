#pragma once

#include <cstdint>

class ChannelMeterObserver;
class OvWaveMultitrack;
struct LevelStamp;

// What a meter shows of one channel over a stretch of sound: its peak (0..32767, -32768 counted as
// 32767) and whether it clipped.
struct MeterLevel
{
    int32_t peak = 0;
    bool clipped = false;
};

// A run of this many samples at full scale (32767 or -32768) is clipping. A single one is not: a
// loud but clean peak may just touch full scale, while a converter driven past it flattens the
// wave for several samples in a row.
inline constexpr int32_t clipRun = 3;

// With FAST METERS only every fastMeterStep-th frame is looked at: a quarter of the work, at the
// cost of missing a peak that falls between the frames looked at.
inline constexpr int32_t fastMeterStep = 4;

// The levels of `channels` interleaved channels over `frames` frames into levels[0..channels-1],
// looking at every step-th frame (a run of clipRun counts the frames looked at).
void measureLevels(MeterLevel *levels, const int16_t *samples, int64_t frames, int32_t channels,
                   int32_t step);

// The level of one track of interleaved track data: samples points at the track's sample in the
// first frame, frameSize samples apart.
void measureTrack(MeterLevel &level, const int16_t *samples, int64_t frames, int32_t frameSize);

// Shows what one input buffer brought on the meters of the record tracks, as the take stores it:
// the left (or only) channel on the first record track, the right channel on the second. Measured
// every frame, or as FAST METERS says. Nothing is shown without a record track. An observer's
// failure is ignored.
void showInputLevels(const OvWaveMultitrack &engine, ChannelMeterObserver &meters,
                     const int16_t *samples, int64_t frames, int32_t channels);

// Shows stamped playback levels (and clips) on the meters of the tracks, leaving out the record
// tracks, where the input shows instead, when exceptRecordTracks. An observer's failure is
// ignored.
void showStampedLevels(const OvWaveMultitrack &engine, ChannelMeterObserver &meters,
                       const LevelStamp &levels, bool exceptRecordTracks);
