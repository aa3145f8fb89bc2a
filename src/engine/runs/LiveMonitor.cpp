/*
 * Carries captured input through a ring into the output, scaled by the gains of the tracks it is
 * recorded to. captured() writes each input period, and addTo() takes what the output period
 * needs, first dropping a backlog that would delay the sound. publish() passes the gains across as
 * one atomic word per input channel, a word of zero being silence.
 */
#include "engine/runs/LiveMonitor.h"

#include <algorithm>

namespace {

int16_t saturate(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}

// Rounded toward minus infinity, as the track mix rounds.
int64_t scaled(int16_t sample, int16_t gain)
{
    // Gains are fractions of 32768: with 16384, a sample of 1000 gives 500 and one of -3 gives -2.
    return (int64_t {sample} * gain) >> 15;
}

} // namespace

LiveMonitor::LiveMonitor(const int16_t *left, const int16_t *right, const int16_t *mono,
                         int channels, int first, int second)
    : left_(left)
    , right_(right)
    , mono_(mono)
    , channels_(std::clamp(channels, 1, 2))
    , tracks_ {first, second}
    , ring_(RingFrames * 2)
{
}

void LiveMonitor::publish(bool firstHeard, bool secondHeard) noexcept
{
    const bool heard[2] = {firstHeard, secondHeard};
    for (int c = 0; c < 2; ++c) {
        uint64_t word = 0;
        // Track numbers start at 1 and the tables at 0; the test also keeps a missing track from
        // indexing before the table.
        if (heard[c] && tracks_[c] >= 1) {
            const auto t = size_t(tracks_[c] - 1);
            word = uint64_t {static_cast<uint16_t>(left_[t])}
                | uint64_t {static_cast<uint16_t>(right_[t])} << 16
                | uint64_t {static_cast<uint16_t>(mono_[t])} << 32;
        }
        published_[c].store(word, std::memory_order_release);
    }
}

LiveMonitor::Gains LiveMonitor::gainsOf(int channel) const noexcept
{
    const uint64_t word = published_[channel].load(std::memory_order_acquire);
    const auto field
        = [word](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(word >> shift)); };
    return {field(0), field(16), field(32)};
}

void LiveMonitor::captured(const unsigned char *in, size_t frames) noexcept
{
    // Only ever grows, so one short input period does not tighten the limit addTo() works with.
    if (frames > longestPeriod_.load(std::memory_order_relaxed))
        longestPeriod_.store(frames, std::memory_order_relaxed);
    // A full ring (an output that stopped taking) drops the newest.
    ring_.write(reinterpret_cast<const int16_t *>(in), frames * size_t(channels_));
}

size_t LiveMonitor::addTo(int16_t *out, size_t frames, bool stereo) noexcept
{
    const auto channels = size_t(channels_);
    // What is more than this period and the input's longest is dropped: heard that late it would
    // only grow later.
    const size_t keep = frames + longestPeriod_.load(std::memory_order_relaxed);
    size_t held = ring_.size() / channels;
    if (held > keep) {
        // Drops down to one output period, not just to the limit. With 441 frames wanted and a
        // longest input of 882 the limit is 1323: 1500 held drops 1059 and plays the newest 441,
        // while 1323 held drops nothing.
        const size_t drop = held - frames;
        for (size_t dropped = 0; dropped < drop;) {
            const size_t n = std::min(drop - dropped, std::size(scratch_) / channels);
            ring_.read(scratch_, n * channels);
            dropped += n;
        }
        held = frames;
    }
    // When the ring runs short, or the period is longer than the scratch buffer, the rest of the
    // output keeps the mix it already had.
    const size_t take = std::min({held, frames, std::size(scratch_) / channels});
    ring_.read(scratch_, take * channels);
    const Gains gains[2] = {gainsOf(0), gainsOf(1)};
    for (size_t f = 0; f < take; ++f) {
        int64_t left = 0;
        int64_t right = 0;
        int64_t mono = 0;
        for (size_t c = 0; c < channels; ++c) {
            const int16_t sample = scratch_[f * channels + c];
            // Both channels are summed at full width and clipped once, together with the mix:
            // 30000 + 10000 becomes 32767 instead of wrapping round.
            left += scaled(sample, gains[c].left);
            right += scaled(sample, gains[c].right);
            mono += scaled(sample, gains[c].mono);
        }
        if (stereo) {
            out[2 * f] = saturate(out[2 * f] + left);
            out[2 * f + 1] = saturate(out[2 * f + 1] + right);
        } else {
            out[f] = saturate(out[f] + mono);
        }
    }
    return take;
}
