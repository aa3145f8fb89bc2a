// Gathering and scattering the samples of some tracks of each frame: the undo journal keeps just
// the tracks a run overwrites, and these loops are as much of its cost as its writes.

#include "samplelib/SampleLib.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace samplelib {
namespace {

constexpr int32_t maxLaneTracks = 32;

bool validLanes(const void *a, const void *b, int32_t frames, int32_t frameSize, uint32_t tracks)
{
    return a && b && frames >= 0 && frameSize >= 1 && frameSize <= maxLaneTracks && tracks != 0
        && (frameSize == maxLaneTracks || tracks >> frameSize == 0);
}

// Runs of neighbouring tracks set in the mask: each is one copy per frame.
struct Runs
{
    explicit Runs(uint32_t tracks)
    {
        for (int t = 0; t < maxLaneTracks && count < maxLaneTracks;) {
            if ((tracks >> t & 1U) == 0) {
                ++t;
                continue;
            }
            const int length = std::countr_one(tracks >> t);
            first[count] = t;
            bytes[count] = static_cast<size_t>(length) * 2;
            ++count;
            t += length;
        }
    }
    int first[maxLaneTracks] = {};
    size_t bytes[maxLaneTracks] = {};
    int count = 0;
};

// The one-track and two-neighbouring-track cases (an overdub's, an import's) with a fixed size,
// which the compiler turns into plain loads and stores.
template<size_t Bytes, bool Gather>
void moveOneRun(const unsigned char *from, unsigned char *to, int32_t frames, size_t frameBytes,
                size_t at)
{
    for (int32_t f = 0; f < frames; ++f) {
        if constexpr (Gather) {
            std::memcpy(to, from + at, Bytes);
            from += frameBytes;
            to += Bytes;
        } else {
            std::memcpy(to + at, from, Bytes);
            from += Bytes;
            to += frameBytes;
        }
    }
}

template<bool Gather>
void moveLanes(const void *source, void *destination, int32_t frames, int32_t frameSize,
               uint32_t tracks)
{
    const auto *from = static_cast<const unsigned char *>(source);
    auto *to = static_cast<unsigned char *>(destination);
    const auto frameBytes = static_cast<size_t>(frameSize) * 2;
    const Runs runs(tracks);
    if (runs.count == 1 && runs.bytes[0] == frameBytes) {
        std::memcpy(to, from, frameBytes * static_cast<size_t>(frames));
        return;
    }
    if (runs.count == 1 && runs.bytes[0] <= 4) {
        const size_t at = static_cast<size_t>(runs.first[0]) * 2;
        (runs.bytes[0] == 2 ? moveOneRun<2, Gather> : moveOneRun<4, Gather>)(from, to, frames,
                                                                             frameBytes, at);
        return;
    }
    for (int32_t f = 0; f < frames; ++f) {
        for (int r = 0; r < runs.count; ++r) {
            const size_t at = static_cast<size_t>(runs.first[r]) * 2;
            if constexpr (Gather) {
                std::memcpy(to, from + at, runs.bytes[r]);
                to += runs.bytes[r];
            } else {
                std::memcpy(to + at, from, runs.bytes[r]);
                from += runs.bytes[r];
            }
        }
        if constexpr (Gather) {
            from += frameBytes;
        } else {
            to += frameBytes;
        }
    }
}

} // namespace

bool GatherTrackSamples(const void *trackData, void *samples, int32_t frames, int32_t frameSize,
                        uint32_t tracks)
{
    if (!validLanes(trackData, samples, frames, frameSize, tracks)) {
        return false;
    }
    moveLanes<true>(trackData, samples, frames, frameSize, tracks);
    return true;
}

bool ScatterTrackSamples(const void *samples, void *trackData, int32_t frames, int32_t frameSize,
                         uint32_t tracks)
{
    if (!validLanes(samples, trackData, frames, frameSize, tracks)) {
        return false;
    }
    moveLanes<false>(samples, trackData, frames, frameSize, tracks);
    return true;
}

} // namespace samplelib
