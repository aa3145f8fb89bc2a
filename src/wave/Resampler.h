#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A band-limited sample-rate converter for a stream of interleaved float frames, safe on an audio
// thread: it allocates only when it is made; push(), pull() and setRates() take no lock and
// allocate nothing. Each frame pulled is the input's sound at the same moment (a windowed-sinc
// interpolation), so the stream keeps its time: position() says where in the input the next
// frame pulled lies, which is all a stream's clock needs to stay exact through it.
//
// At equal rates the frames come out as they went in, sample for sample.
class Resampler
{
public:
    // The largest ratio of the two rates it converts between.
    static constexpr uint32_t MaxRatio = 9;

    // One or two channels; `maxPush`: the most frames one push() takes.
    Resampler(unsigned channels, size_t maxPush);

    // Rates in Hz, within MaxRatio of each other (others are brought within it). The sound
    // pushed and not yet pulled stays and comes out at the new rate.
    void setRates(uint32_t inRate, uint32_t outRate) noexcept;
    uint32_t inRate() const { return in_; }
    uint32_t outRate() const { return out_; }
    unsigned channels() const { return channels_; }

    // The input frames to push before `frames` more frames can be pulled.
    size_t needed(size_t frames) const noexcept;
    // Takes at most maxPush frames; returns how many it took.
    size_t push(const float *in, size_t frames) noexcept;
    // Makes at most `frames` frames from what was pushed; returns how many it made.
    size_t pull(float *out, size_t frames) noexcept;

    // Input frames pushed so far.
    uint64_t pushed() const noexcept;
    // Where the next frame pulled lies, in input frames from the first one pushed (0 at first).
    double position() const noexcept;

private:
    // Discards the frames no later frame pulled will reach.
    void compact() noexcept;
    void interpolate(float *out) const noexcept;
    size_t end() const { return start_ + count_; }

    const unsigned channels_;
    const size_t maxPush_;
    // The filter's reach, in input frames either side, at the lowest cutoff there is.
    const size_t maxHalf_;
    std::vector<float> window_; // the windowed sinc, sampled finely from 0 to its last zero
    std::vector<float> history_; // interleaved input frames from logical frame start_ on
    uint32_t in_ = 1;
    uint32_t out_ = 1;
    float cutoff_ = 1; // of the input's band
    size_t half_ = 0; // the filter's reach at this cutoff; 0: a copy
    // Logical frames count from the silence before the first frame pushed (maxHalf_ of them), so
    // that the first frames have a past to be interpolated from.
    size_t start_ = 0;
    size_t count_ = 0;
    // The next frame pulled lies at whole_ + fraction_ / out_.
    uint64_t whole_ = 0;
    uint64_t fraction_ = 0;
};
