#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The inner loops behind the mixing and peak operations, one set per instruction set. The
// public operations check and prepare the arguments, so a kernel may assume:
// - frames >= 0, maxTracks >= noOfTracks >= 1, frameSize >= noOfTracks, and the track data holds
//   frames × frameSize samples;
// - gains hold noOfTracks entries and are already 0 for tracks that do not take part.
// The vector sets also assume noOfTracks <= maxVectorTracks and, for the mixes,
// sum of |gain| <= maxVectorGainSum on each side, which keeps every partial sum within 32 bits;
// peaks additionally need frameSize <= maxVectorTracks. Everything else goes to the portable set.
namespace samplelib::detail {

// The recording file has tables for 64 tracks; more cannot come from it.
constexpr int maxTracks = 64;
constexpr int maxVectorTracks = 8;
constexpr int64_t maxVectorGainSum = 65535;

struct MixKernels
{
    const char *name;
    // peaks (optional): receives the peak level of every track 0..noOfTracks-1.
    void (*stereo)(int16_t *mix, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
                   int noOfTracks, const int16_t *left, const int16_t *right, int32_t *peaks);
    void (*mono)(int16_t *mix, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
                 int noOfTracks, const int16_t *gains);
    void (*peak)(int32_t *peaks, const int16_t *tracks, std::ptrdiff_t frames, int frameSize,
                 int noOfTracks);
    // The lowest and highest sample of every track 0..noOfTracks-1; with no frames 32767 and
    // -32768, which any sample replaces.
    void (*range)(int16_t *lowest, int16_t *highest, const int16_t *tracks, std::ptrdiff_t frames,
                  int frameSize, int noOfTracks);
};

// Plain loops with 64-bit sums: any track count, any gains.
const MixKernels &portableKernels();
// The vector sets this processor can run, best first; empty where there are none.
const std::vector<const MixKernels *> &vectorKernels();

// Implemented per instruction set; nullptr when the processor or the build lacks it.
const MixKernels *sse2Kernels();
const MixKernels *avx2Kernels();

// Peak level of one sample range: -32768 counts as 32767.
inline int32_t peakLevel(int32_t highest, int32_t lowest)
{
    const int32_t level = highest > -lowest ? highest : -lowest;
    return level > 32767 ? 32767 : level;
}

} // namespace samplelib::detail
