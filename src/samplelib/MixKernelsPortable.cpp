/*
 * Mixes and measures interleaved 16-bit samples with plain loops, and offers the sets of kernels
 * to choose from. Each loop steps through the frames by frameSize but looks at just the first
 * noOfTracks samples of a frame. The two mixes sum sample times gain and pass the sum through one
 * scaling helper. The tables are built on first use and do not change afterwards.
 */
#include "samplelib/MixKernels.h"

#include <algorithm>

namespace samplelib::detail {
namespace {

// Gains are fractions of 32768: a sample of 10000 at gain 16384 sums to 163840000 and gives 5000.
// The shift rounds downwards, so a sum of -1 gives -1, and louder sums are clamped instead of
// wrapping.
int16_t scaled(int64_t sum)
{
    return static_cast<int16_t>(std::clamp<int64_t>(sum >> 15, -32768, 32767));
}

// noOfTracks must not exceed maxTracks, the size of both arrays. They start at 0, so a silent
// track or no frames gives a peak of 0.
void peakRange(int32_t *peaks, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
               int noOfTracks)
{
    int32_t highest[maxTracks] = {};
    int32_t lowest[maxTracks] = {};
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const int16_t *frame = tracks + f * frameSize;
        for (int t = 0; t < noOfTracks; ++t) {
            highest[t] = std::max<int32_t>(highest[t], frame[t]);
            lowest[t] = std::min<int32_t>(lowest[t], frame[t]);
        }
    }
    for (int t = 0; t < noOfTracks; ++t)
        peaks[t] = peakLevel(highest[t], lowest[t]);
}

void trackRange(int16_t *lowest, int16_t *highest, const int16_t *tracks, std::ptrdiff_t frames,
                int frameSize, int noOfTracks)
{
    // Starting at the opposite extremes, not at 0 as peakRange does, gives a track with samples
    // from 5 to 9 its true lowest of 5.
    std::fill_n(lowest, noOfTracks, int16_t {32767});
    std::fill_n(highest, noOfTracks, int16_t {-32768});
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const int16_t *frame = tracks + f * frameSize;
        for (int t = 0; t < noOfTracks; ++t) {
            lowest[t] = std::min(lowest[t], frame[t]);
            highest[t] = std::max(highest[t], frame[t]);
        }
    }
}

void mixStereo(int16_t *mix, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
               int noOfTracks, const int16_t *left, const int16_t *right, int32_t *peaks)
{
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const int16_t *frame = tracks + f * frameSize;
        // Two products of -32768 by -32768 already reach 2147483648, one more than a signed 32-bit
        // sum can hold.
        int64_t l = 0;
        int64_t r = 0;
        for (int t = 0; t < noOfTracks; ++t) {
            l += int64_t {frame[t]} * left[t];
            r += int64_t {frame[t]} * right[t];
        }
        mix[2 * f] = scaled(l);
        mix[2 * f + 1] = scaled(r);
    }
    // Peaks are taken from the samples before any gain, in a second pass, so a track with gain 0
    // still shows its level.
    if (peaks)
        peakRange(peaks, tracks, frames, frameSize, noOfTracks);
}

void mixMono(int16_t *mix, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
             int noOfTracks, const int16_t *gains)
{
    for (std::ptrdiff_t f = 0; f < frames; ++f) {
        const int16_t *frame = tracks + f * frameSize;
        int64_t sum = 0;
        for (int t = 0; t < noOfTracks; ++t)
            sum += int64_t {frame[t]} * gains[t];
        mix[f] = scaled(sum);
    }
}

} // namespace

const MixKernels &portableKernels()
{
    static const MixKernels kernels {"portable", mixStereo, mixMono, peakRange, trackRange};
    return kernels;
}

const std::vector<const MixKernels *> &vectorKernels()
{
    // Filled once, on the first call. A set whose function returns nullptr is left out, and the
    // order of the list is the order of preference.
    static const std::vector<const MixKernels *> sets = [] {
        std::vector<const MixKernels *> found;
        for (const MixKernels *set : {avx2Kernels(), sse2Kernels()}) {
            if (set)
                found.push_back(set);
        }
        return found;
    }();
    return sets;
}

} // namespace samplelib::detail
