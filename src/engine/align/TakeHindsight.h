#pragma once

#include "engine/align/TakeAligner.h"

#include <cstdint>
#include <optional>
#include <vector>

// An overdub's first seconds as the input brought them, with the stamps of both clocks and where
// each input buffer went, so that once the take has ended they can be placed again with every
// period read off the stamps on both sides of it. Through a sound server with another client
// playing, both streams' stamps wander against their frame counts by up to a millisecond a
// second, and a shift read off a take's first stamps alone can be a millisecond or two off, while
// over the whole take the wander averages out.
class TakeHindsight
{
public:
    // Take frames from `takeFrame` on get the input frames from takeFrame + shift on.
    struct Stretch
    {
        int64_t takeFrame = 0;
        int64_t frames = 0;
        int64_t shift = 0;
        int64_t end() const { return takeFrame + frames; }
    };

    TakeHindsight(uint32_t rate, int64_t calibratedDelay, std::optional<int64_t> stored);

    // Makes room for the first `frames` input frames of `channels` channels each; none are kept
    // before this is called.
    void keep(uint32_t channels, uint64_t frames);
    // The stamps the aligner took, in the order it took them.
    void addStamps(const std::vector<ClockStamp> &output, const std::vector<ClockStamp> &input);
    // The input buffer of `frames` frames from header frame `inputFrame` on, the samples it
    // brought and the pieces the aligner placed it in. Buffers are kept, in order, while there is
    // room for the whole of each.
    void placed(uint64_t inputFrame, uint64_t frames, const int16_t *samples,
                const std::vector<TakeAligner::Piece> &pieces);

    // Where the kept input goes by the whole take's clocks, from the first take frame where that
    // differs from where it went to the last such frame, within take frames [0, takeEnd). Empty
    // when nothing would move.
    std::vector<Stretch> corrections(int64_t takeEnd) const;
    // The kept samples from input frame `frame` on, channels interleaved as the device gave them.
    const int16_t *input(uint64_t frame) const { return samples_.data() + frame * channels_; }

    // Where the take's shift changed between neighbouring take frames of [0, takeEnd), once
    // `corrections` are written over what the run placed: each fall writes that many input
    // frames twice, each rise leaves that many out. A clock that jumps, or stamps that drift
    // further than one shift holds, do either; an honest device's take has none.
    struct Seams
    {
        uint64_t repeated = 0; // input frames written twice
        uint64_t skipped = 0; // input frames between take frames that went nowhere
    };
    Seams seams(const std::vector<Stretch> &corrections, int64_t takeEnd) const;

private:
    std::vector<Stretch> placedAgain(int64_t takeEnd) const;
    std::vector<Stretch> held(const std::vector<Stretch> &map) const;
    bool keepsStamps() const;

    const uint32_t rate_;
    const int64_t calibratedDelay_;
    const std::optional<int64_t> stored_;
    uint32_t channels_ = 0;
    uint64_t room_ = 0; // input frames there is room for
    uint64_t kept_ = 0; // input frames kept, from the take's first
    bool full_ = false; // a buffer found no room: nothing after it is kept
    std::vector<int16_t> samples_;
    std::vector<ClockStamp> output_;
    std::vector<ClockStamp> input_;
    struct Buffer
    {
        uint64_t inputFrame = 0;
        uint64_t frames = 0;
    };
    std::vector<Buffer> buffers_;
    // Where the input went, the later pieces over the earlier: the whole take's, kept or not.
    std::vector<Stretch> went_;
};
