#pragma once

#include "engine/format/RecordingTempo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Told once when a plain recording cannot open an output for its click.
inline constexpr char clickNeedsFullDuplex[]
    = "The click needs a full-duplex sound card: recording without it, and without a count-in.";

// The metronome of a run: a short click on every beat of the recording's tempo, the first beat
// of each bar accented, added to the output where the frames of those beats are heard. Beat 0 is
// the recording's frame 1; beats before it (a count-in) go on back at the same spacing.
//
// The click is a function of the recording's frame alone, so a click cut by the end of a period
// or of a header goes on where the next one begins, and what a period sounds never depends on
// how the device cut the stream. Made on the engine thread; addTo() is the audio thread's, which
// it never makes wait or allocate.
class ClickTrack
{
public:
    ClickTrack(const Tempo &tempo, uint32_t rate, bool stereo);

    // The recording's frame (from 1) of beat k, rounded to the nearest frame.
    int64_t beatFrame(int64_t k) const noexcept;
    // The last beat at or before frame.
    int64_t beatAtOrBefore(int64_t frame) const noexcept;
    bool accented(int64_t k) const noexcept;
    // Frames of `bars` bars, as the beats fall from beat 0.
    int64_t barFrames(int64_t bars) const noexcept;

    // Engine thread: the switch and the level (percent) heard from the next period on.
    void set(bool on, int32_t level) noexcept;
    // Engine thread, before the output starts: no click begins before this frame.
    void setEarliest(int64_t frame) noexcept { earliest_ = frame; }
    // Likewise: no click begins at this frame or after it (the end of what the run plays).
    void setEnd(int64_t frame) noexcept { end_ = frame; }

    // Audio thread: adds the clicks heard on the recording's frames frame .. frame + frames - 1
    // to `out` (stereo or mono frames as made), saturating.
    void addTo(int16_t *out, int64_t frame, size_t frames) const noexcept;

    // The click's first sample, at full level: the sample a beat's frame begins with.
    int16_t firstSample(bool accent) const;

private:
    const Tempo tempo_;
    const int64_t perMinute_; // rate × 6000: frames a minute, in hundredths of beats
    const bool stereo_;
    std::vector<int16_t> accent_;
    std::vector<int16_t> beat_;
    int64_t earliest_ = INT64_MIN;
    int64_t end_ = INT64_MAX;
    std::atomic<bool> on_ {false};
    std::atomic<int32_t> level_ {0};
};
