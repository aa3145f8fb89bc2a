#pragma once

#include "wave/InputTap.h"
#include "wave/SpscRing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Why an input is not heard, told once where monitoring was asked for.
inline constexpr char monitorNeedsFullDuplex[]
    = "Monitoring needs a full-duplex sound card: recording without it.";
inline constexpr char monitorWouldFeedBack[]
    = "The input hears the output itself, so monitoring it would feed back: it is not monitored.";

// Input monitoring: what the record tracks' input brings in, played back through the late mix
// of the output (LateMix) with those tracks' fader and pan, as it goes into the tracks (a mono
// input to the first record track; a stereo one left to the first and right to the second, or
// its left only when one track records). Never stored anywhere.
//
// The input's audio thread hands each period over (captured()); the output's audio thread adds
// what came in since its last period (addTo()), so the monitor is heard at most an output period
// after the device delivered it. When more than that has gathered (the two streams' clocks part,
// a stalled output), the oldest is dropped rather than heard late.
class LiveMonitor : public InputTap
{
public:
    // An input of `channels` channels whose first goes to track `first` and second to track
    // `second` (from 1; 0: that channel goes nowhere). The gains are read from the tables
    // (track 1 first, full scale 32768) by publish() only; nothing is heard before it.
    LiveMonitor(const int16_t *left, const int16_t *right, const int16_t *mono, int channels,
                int first, int second);

    // Engine thread: the tracks' gains as they are now, and whether each track is heard.
    void publish(bool firstHeard, bool secondHeard) noexcept;

    // Input's audio thread.
    void captured(const unsigned char *in, size_t frames) noexcept override;
    // Output's audio thread: adds up to `frames` frames of the input to `out` (stereo or mono
    // frames), saturating; returns how many it added.
    size_t addTo(int16_t *out, size_t frames, bool stereo) noexcept;

private:
    static constexpr size_t RingFrames = 1 << 14;

    struct Gains
    {
        int16_t left = 0;
        int16_t right = 0;
        int16_t mono = 0;
    };
    Gains gainsOf(int channel) const noexcept;

    const int16_t *const left_;
    const int16_t *const right_;
    const int16_t *const mono_;
    const int channels_;
    const int tracks_[2];
    std::atomic<uint64_t> published_[2] {};
    std::atomic<size_t> longestPeriod_ {0};
    SpscRing<int16_t> ring_;
    int16_t scratch_[2 * 4096] = {}; // output thread only
};
