/*
 * Reduces 16-bit samples to a peak and a clip flag per channel and hands them to the channel
 * meters. Both measuring functions go through measureChannel, which strides over one channel of
 * interleaved data; both showing functions end in show, which keeps an observer's exceptions away
 * from the run. Input is measured here, while playback levels arrive already measured in a
 * LevelStamp. No state outlives a call, so a clip run counts from zero in each buffer.
 */
#include "engine/runs/MeterLevels.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/runs/HeardLevels.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t fullScale = 32767;

void measureChannel(MeterLevel &level, const int16_t *samples, int64_t frames, int32_t channels,
                    int32_t step)
{
    int32_t peak = 0;
    int32_t run = 0;
    bool clipped = false;
    const int64_t stride = int64_t {channels} * step;
    const int16_t *end = samples + frames * channels;
    for (const int16_t *s = samples; s < end; s += stride) {
        // Widened before negating, as 32768 does not fit int16_t; the cap then lets -32768 count
        // towards a clip run like 32767.
        const int32_t magnitude = std::min<int32_t>(*s < 0 ? -int32_t {*s} : *s, fullScale);
        peak = std::max(peak, magnitude);
        run = magnitude == fullScale ? run + 1 : 0;
        clipped = clipped || run >= clipRun;
    }
    level.peak = peak;
    level.clipped = clipped;
}

void show(ChannelMeterObserver &meters, int32_t track, const MeterLevel &level)
{
    if (track < 1) {
        return;
    }
    try {
        meters.setValue(track, level.peak);
        if (level.clipped) {
            meters.showClip(track);
        }
    } catch (...) {
        // A meter that cannot show a level never ends a run.
    }
}

} // namespace

void measureLevels(MeterLevel *levels, const int16_t *samples, int64_t frames, int32_t channels,
                   int32_t step)
{
    // A step of 0 would give a stride of 0, and the measuring loop would never end.
    step = std::max(step, 1);
    for (int32_t c = 0; c < channels; ++c) {
        measureChannel(levels[c], samples + c, std::max<int64_t>(frames, 0), channels, step);
    }
}

void measureTrack(MeterLevel &level, const int16_t *samples, int64_t frames, int32_t frameSize)
{
    measureChannel(level, samples, std::max<int64_t>(frames, 0), std::max(frameSize, 1), 1);
}

void showInputLevels(const OvWaveMultitrack &engine, ChannelMeterObserver &meters,
                     const int16_t *samples, int64_t frames, int32_t channels)
{
    if (engine.firstRecordTrack() < 1 || channels < 1 || channels > 2) {
        return;
    }
    std::array<MeterLevel, 2> levels {};
    measureLevels(levels.data(), samples, frames, channels,
                  engine.FastMeters() ? fastMeterStep : 1);
    show(meters, engine.firstRecordTrack(), levels[0]);
    // With a single record track, a stereo input's right channel is measured but not shown.
    if (channels == 2 && engine.recordTrackCount() == 2) {
        show(meters, engine.secondRecordTrack(), levels[1]);
    }
}

void showStampedLevels(const OvWaveMultitrack &engine, ChannelMeterObserver &meters,
                       const LevelStamp &levels, bool exceptRecordTracks)
{
    int items = 0;
    try {
        items = meters.count();
    } catch (...) {
        return;
    }
    // The smallest of the three counts keeps t within the tracks, the meters and the stamped peaks
    // alike.
    const int last = std::min({engine.NoOfTracks(), items, int(levels.peaks.size())});
    for (int t = 1; t <= last; ++t) {
        if (exceptRecordTracks
            && (t == engine.firstRecordTrack() || t == engine.secondRecordTrack())) {
            continue;
        }
        // Bit t - 1 belongs to track t: a mask of 4 marks track 3 alone.
        const bool clipped = (levels.clipped >> (t - 1) & 1u) != 0;
        show(meters, t, MeterLevel {levels.peaks[size_t(t - 1)], clipped});
    }
}
