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
    };
    LateMix(const Tables &tables, int noOfTracks, int frameSize, bool stereo);

    // Engine thread: the values of the tables now, heard from the next period on.
    void publish() noexcept;

    // Engine thread: the monitored input heard through this mix from the next period on; null
    // none. The monitor outlives the output's stream.
    void setMonitor(LiveMonitor *monitor) noexcept;

    size_t sourceFrameBytes() const noexcept override;
    void mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept override;
    size_t finishPeriod(unsigned char *out, size_t frames, uint64_t firstFrame) noexcept override;

private:
    struct Values
    {
        int16_t left[MaxTracks];
        int16_t right[MaxTracks];
        int16_t mono[MaxTracks];
        int32_t enables[MaxTracks];
    };
    // The values as the audio thread reads them now, one atomic word per track.
    void read(Values &values) const noexcept;

    const Tables tables_;
    const int noOfTracks_;
    const int frameSize_;
    const bool stereo_;
    std::array<std::atomic<uint64_t>, MaxTracks> published_ {};
    std::atomic<LiveMonitor *> monitor_ {nullptr};
};
