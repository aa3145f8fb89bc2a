#pragma once

#include "wave/OutputMix.h"

#include <array>
#include <atomic>
#include <cstdint>

// The mix of a playback or an overdub, done on the audio thread in the period that plays it
// (OutputMix): the headers carry the tracks' frames as the recording holds them, and each period
// is mixed with the gains and play selections of that moment, so a fader is heard within the
// device's own latency instead of after everything read ahead.
//
// The engine's thread publishes the values (publish()) whenever they change; the audio thread
// reads each track's values as one atomic word, so a track is never mixed with the left gain of
// one move and the right gain of another. With values that do not change, the output is the
// mixdown's to the bit: the same kernels over the same frames.
//
// In stereo it measures the playback meters too, as it mixes: each track's peak after its fader
// (not its pan), so a fader move shows on the meter in the period it is heard in.
class HeardLevels;
class ClickTrack;
class LiveMonitor;

class LateMix : public OutputMix
{
public:
    static constexpr int MaxTracks = 64;

    // The tables whose values are mixed, track 1 first, read only by publish(): the gains and
    // the enables the run plays with (a playback its play selections, an overdub those without
    // the record tracks). They outlive the mix. Mono for every mode but stereo.
    struct Tables
    {
        const int16_t *left = nullptr;
        const int16_t *right = nullptr;
        const int16_t *mono = nullptr;
        const int32_t *enables = nullptr;
        const int32_t *volumes = nullptr; // the faders; none: full level
    };
    LateMix(const Tables &tables, int noOfTracks, int frameSize, bool stereo);

    // Engine thread: the values of the tables now, heard from the next period on.
    void publish() noexcept;

    // Engine thread, before the mix is handed to the output: the tracks' levels of every stretch
    // it mixes are pushed to `levels` (the audio thread is then its producer), stamped with the
    // recording's frame, the first header frame being `firstFrame`. False, nothing measured, in
    // mono, where the meters show no playback levels.
    bool measureInto(HeardLevels &levels, int64_t firstFrame) noexcept;
    // Engine thread: whether the levels are measured (the playback meters are on), from the next
    // stretch mixed on.
    void setMeasuring(bool measuring) noexcept;

    // Engine thread: the monitored input heard through this mix from the next period on; null
    // none. The monitor outlives the output's stream.
    void setMonitor(LiveMonitor *monitor) noexcept;

    // Engine thread, before the output starts: the click heard with the mix. The first header
    // frame is the recording's frame `firstFrame`; the `leadIn` frames before it are played
    // before any header, the click alone (a count-in). The click outlives the output's stream.
    void setClick(ClickTrack *click, int64_t firstFrame, uint64_t leadIn) noexcept;

    size_t sourceFrameBytes() const noexcept override;
    size_t leadIn(unsigned char *out, size_t frames) noexcept override;
    void mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept override;
    size_t finishPeriod(unsigned char *out, size_t frames, uint64_t firstFrame) noexcept override;

private:
    struct Values
    {
        int16_t left[MaxTracks];
        int16_t right[MaxTracks];
        int16_t mono[MaxTracks];
        int32_t enables[MaxTracks];
        int32_t levels[MaxTracks]; // 256 at full level, 0 silent
    };
    // The values as the audio thread reads them now, one atomic word per track.
    void read(Values &values) const noexcept;
    // Audio thread: the levels of `frames` header frames just mixed with `values`.
    void measure(const int16_t *tracks, size_t frames, const Values &values) noexcept;

    const Tables tables_;
    const int noOfTracks_;
    const int frameSize_;
    const bool stereo_;
    std::array<std::atomic<uint64_t>, MaxTracks> published_ {};
    std::atomic<LiveMonitor *> monitor_ {nullptr};
    HeardLevels *levels_ = nullptr; // set before the output has the mix
    int64_t firstFrame_ = 1;
    std::atomic<bool> measuring_ {false};
    uint64_t mixed_ = 0; // header frames mixed; audio thread only
    // Set before the stream starts; then the audio thread's alone.
    ClickTrack *click_ = nullptr;
    int64_t headerFrame_ = 1; // the recording's frame of the next header frame
    uint64_t leadLeft_ = 0;
};
