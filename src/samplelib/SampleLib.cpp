/*
 * Checks the arguments of the copy, mix and peak operations, does the plain copies in its own
 * loops and hands mixing and metering to a set of kernels. A mix passes validLayout, then
 * ActiveGains, which turns disabled tracks into zero gains and adds up the gain sizes, then
 * vectorsFit, which decides whether the vector kernels may be used or the portable ones must be.
 * The kernels are not told the enables, so clearSilentPeaks applies them to the peaks afterwards.
 */
#include "samplelib/SampleLib.h"

#include "samplelib/MixKernels.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace samplelib {
namespace {

using detail::maxTracks;
using detail::MixKernels;

// Tracks count from 1, so the last valid one equals frameSize: in a frame of 8, track 8 passes and
// lands at offset 7, while 0 and 9 are refused.
bool validTrack(int32_t track, int32_t frameSize)
{
    return frameSize >= 1 && track >= 1 && track <= frameSize;
}

// Also keeps noOfTracks within the array of ActiveGains, so it has to run before one is built. A
// count of 0 passes.
bool validLayout(const int16_t *trackData, int32_t count, int32_t frameSize, int32_t noOfTracks)
{
    return trackData && count >= 0 && noOfTracks >= 1 && noOfTracks <= maxTracks
        && frameSize >= noOfTracks;
}

// Gains of the tracks that take part, 0 for the others, and what the vector kernels need to know
// about them.
struct ActiveGains
{
    ActiveGains(const int16_t *gains, const int32_t *enables, int32_t noOfTracks)
    {
        for (int32_t t = 0; t < noOfTracks; ++t) {
            values[t] = enables[t] != 0 ? gains[t] : int16_t {0};
            // The absolute value is taken in 32 bits, where a gain of -32768 gives 32768, which
            // int16_t cannot hold. Enabled gains of 16384 and -8192 add up to 24576, as signs do
            // not cancel.
            absoluteSum += std::abs(int32_t {values[t]});
        }
    }
    int16_t values[maxTracks] = {};
    int64_t absoluteSum = 0;
};

const MixKernels &fastestKernels()
{
    const auto &sets = detail::vectorKernels();
    return sets.empty() ? detail::portableKernels() : *sets.front();
}

// Both sides of a stereo mix go through one kernel call, so a single side over the gain limit
// sends the whole mix to the portable kernels.
bool vectorsFit(int32_t noOfTracks, std::initializer_list<const ActiveGains *> gains)
{
    if (noOfTracks > detail::maxVectorTracks)
        return false;
    for (const ActiveGains *side : gains) {
        if (side->absoluteSum > detail::maxVectorGainSum)
            return false;
    }
    return true;
}

// Goes by the enables and not the gains: a track that is on with gain 0 adds nothing to the mix
// but keeps its peak.
void clearSilentPeaks(int32_t *peaks, const int32_t *enables, int32_t noOfTracks)
{
    for (int32_t t = 0; t < noOfTracks; ++t) {
        if (enables[t] == 0)
            peaks[t] = 0;
    }
}

bool mergeStereo(int16_t *mix, const int16_t *trackData, int32_t n, int32_t frameSize,
                 const int16_t *leftGains, const int16_t *rightGains, const int32_t *enables,
                 int32_t noOfTracks, int32_t *peaks)
{
    if (!mix || !leftGains || !rightGains || !enables
        || !validLayout(trackData, n, frameSize, noOfTracks))
        return false;
    const ActiveGains left(leftGains, enables, noOfTracks);
    const ActiveGains right(rightGains, enables, noOfTracks);
    const MixKernels &kernels
        = vectorsFit(noOfTracks, {&left, &right}) ? fastestKernels() : detail::portableKernels();
    // n counts values of mix, two to a frame, so n = 7 mixes 3 frames. A null peaks is passed on
    // as it is.
    kernels.stereo(mix, trackData, n / 2, frameSize, noOfTracks, left.values, right.values, peaks);
    if (peaks)
        clearSilentPeaks(peaks, enables, noOfTracks);
    return true;
}

} // namespace

bool CopyFromMonoToOvWaveTrack(const int16_t *input, int16_t *trackData, int32_t n, int32_t track,
                               int32_t frameSize)
{
    if (!input || !trackData || n < 0 || !validTrack(track, frameSize))
        return false;
    int16_t *out = trackData + (track - 1);
    // With std::ptrdiff_t the offset is not computed in 32 bits: where that type has 64, 100000000
    // frames of 24 tracks reach offsets near 2400000000, past the int32_t range.
    for (std::ptrdiff_t f = 0; f < n; ++f)
        out[f * frameSize] = input[f];
    return true;
}

bool CopyFromStereoToOvWaveTrack(const int16_t *input, int16_t *trackData, int32_t n, int32_t track,
                                 int32_t frameSize, int32_t channel)
{
    if (!input || !trackData || n < 0 || !validTrack(track, frameSize)
        || (channel != 0 && channel != 1))
        return false;
    int16_t *out = trackData + (track - 1);
    const int16_t *in = input + channel;
    // Starting at input + channel, channel 1 reads input[1], input[3] and so on; the last value of
    // an odd n is not read.
    for (std::ptrdiff_t f = 0; f < n / 2; ++f)
        out[f * frameSize] = in[2 * f];
    return true;
}

bool CopyFromStereoToOvWaveTracks(const int16_t *input, int16_t *trackData, int32_t n,
                                  int32_t firstTrack, int32_t secondTrack, int32_t frameSize)
{
    if (!input || !trackData || n < 0 || !validTrack(firstTrack, frameSize)
        || !validTrack(secondTrack, frameSize))
        return false;
    int16_t *first = trackData + (firstTrack - 1);
    int16_t *second = trackData + (secondTrack - 1);
    // Equal track numbers pass the checks; the right channel is then written last and is the one
    // that stays.
    for (std::ptrdiff_t f = 0; f < n / 2; ++f) {
        first[f * frameSize] = input[2 * f];
        second[f * frameSize] = input[2 * f + 1];
    }
    return true;
}

bool MergeOvWaveTracksIntoStereo2(int16_t *mix, const int16_t *trackData, int32_t n,
                                  int32_t frameSize, const int16_t *leftGains,
                                  const int16_t *rightGains, const int32_t *enables,
                                  int32_t noOfTracks)
{
    return mergeStereo(mix, trackData, n, frameSize, leftGains, rightGains, enables, noOfTracks,
                       nullptr);
}

bool MergeOvWaveTracksIntoStereoPeak(int16_t *mix, const int16_t *trackData, int32_t n,
                                     int32_t frameSize, const int16_t *leftGains,
                                     const int16_t *rightGains, const int32_t *enables,
                                     int32_t noOfTracks, int32_t *peaks)
{
    // To mergeStereo a null peaks means a mix without metering, so it has to be refused here or
    // the call would succeed without giving levels.
    if (!peaks)
        return false;
    return mergeStereo(mix, trackData, n, frameSize, leftGains, rightGains, enables, noOfTracks,
                       peaks);
}

bool MergeOvWaveTracksIntoMono(int16_t *mix, const int16_t *trackData, int32_t n, int32_t frameSize,
                               const int16_t *monoGains, const int32_t *enables, int32_t noOfTracks)
{
    if (!mix || !monoGains || !enables || !validLayout(trackData, n, frameSize, noOfTracks))
        return false;
    const ActiveGains gains(monoGains, enables, noOfTracks);
    const MixKernels &kernels
        = vectorsFit(noOfTracks, {&gains}) ? fastestKernels() : detail::portableKernels();
    kernels.mono(mix, trackData, n, frameSize, noOfTracks, gains.values);
    return true;
}

bool PeakSamples(int32_t *peaks, const int16_t *trackData, int32_t frames, int32_t frameSize,
                 const int32_t *enables, int32_t noOfTracks, int32_t bitsPerSample)
{
    if (!peaks || !enables || bitsPerSample != 16
        || !validLayout(trackData, frames, frameSize, noOfTracks))
        return false;
    // No gains are involved, so the choice rests on the width of the whole frame, not on
    // noOfTracks.
    const bool vectors = frameSize <= detail::maxVectorTracks;
    const MixKernels &kernels = vectors ? fastestKernels() : detail::portableKernels();
    kernels.peak(peaks, trackData, frames, frameSize, noOfTracks);
    clearSilentPeaks(peaks, enables, noOfTracks);
    return true;
}

bool TrackRanges(int16_t *lowest, int16_t *highest, const int16_t *trackData, int32_t frames,
                 int32_t frameSize, int32_t noOfTracks)
{
    if (!lowest || !highest || !validLayout(trackData, frames, frameSize, noOfTracks))
        return false;
    const MixKernels &kernels
        = frameSize <= detail::maxVectorTracks ? fastestKernels() : detail::portableKernels();
    kernels.range(lowest, highest, trackData, frames, frameSize, noOfTracks);
    return true;
}

bool CopyLongs(const void *source, void *destination, int32_t n)
{
    if (!source || !destination || n < 0)
        return false;
    // The count is widened before the multiplication: 600000000 units are 2400000000 bytes, more
    // than an int32_t holds.
    std::memmove(destination, source, static_cast<std::size_t>(n) * 4);
    return true;
}

} // namespace samplelib
