// Every kernel set this processor can run, against the plain loops, over every frame size the
// vector sets take and over frame counts that do and do not fill their steps.

#include "Reference.h"
#include "samplelib/MixKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using samplelib::detail::MixKernels;

// The portable set comes first, so the list has an entry even where vectorKernels() returns none.
// The pointers become test parameters that are read later, while the tests run, so the sets must
// outlive this call.
std::vector<const MixKernels *> allSets()
{
    std::vector<const MixKernels *> sets {&samplelib::detail::portableKernels()};
    for (const MixKernels *set : samplelib::detail::vectorKernels())
        sets.push_back(set);
    return sets;
}

// frameSize is the distance in samples from one frame to the next, and the tracks are the first
// noOfTracks samples of each frame. In the shapes built below noOfTracks never exceeds frameSize.
struct Shape
{
    int frameSize;
    int noOfTracks;
    int frames;
};

// Every frame size up to eight with all or about half of its tracks; for the mixes also frames
// with more samples than tracks, and for the portable set more than eight tracks.
std::vector<Shape> shapes(const MixKernels &kernels, bool forMixing)
{
    std::vector<Shape> all;
    for (int frameSize = 1; frameSize <= 8; ++frameSize) {
        // Frame size 5 gives 5 and 3 tracks. Frame size 1 gives 1 twice, which repeats that shape
        // with other data.
        for (int noOfTracks : {frameSize, (frameSize + 1) / 2}) {
            // 1000 frames fill steps of 2, 4 or 8, while 7, 37 and 1003 leave a rest after any
            // even step.
            for (int frames : {0, 1, 7, 37, 1000, 1003})
                all.push_back({frameSize, noOfTracks, frames});
        }
    }
    if (forMixing) {
        all.push_back({12, 8, 1003});
        all.push_back({10, 3, 37});
    }
    // The set is recognised by its address, so portableKernels() has to return the same object
    // each time.
    if (&kernels == &samplelib::detail::portableKernels())
        all.push_back({12, 12, 37});
    return all;
}

std::string describe(const Shape &shape)
{
    return "frame size " + std::to_string(shape.frameSize) + ", tracks "
        + std::to_string(shape.noOfTracks) + ", frames " + std::to_string(shape.frames);
}

// Quiet material, far from both ends of the range, for the loud samples a test puts in.
std::vector<int16_t> quietSamples(const Shape &shape, unsigned seed)
{
    // The division brings the samples into -512 to 511, so a single full-scale sample decides the
    // result.
    auto tracks = reference::randomSamples(shape.frames * shape.frameSize, seed);
    for (auto &s : tracks)
        s = static_cast<int16_t>(s / 64);
    return tracks;
}

class MixKernelsTest : public ::testing::TestWithParam<const MixKernels *>
{
};

TEST_P(MixKernelsTest, StereoMixAndPeaksMatchThePlainLoops)
{
    const MixKernels &kernels = *GetParam();
    // Each draw takes a new seed, so the data differ between shapes, yet a failure repeats on the
    // next run.
    unsigned seed = 1;
    for (const Shape &shape : shapes(kernels, true)) {
        SCOPED_TRACE(describe(shape));
        const auto tracks = reference::randomSamples(shape.frames * shape.frameSize, ++seed);
        // The budget keeps every partial sum inside 32 bits: 65535 × 32768 is 2147450880, just
        // under 2147483647.
        const auto left = reference::randomGains(shape.noOfTracks, 65535, ++seed);
        const auto right = reference::randomGains(shape.noOfTracks, 65535, ++seed);
        const std::vector<int32_t> all(shape.noOfTracks, 1);

        // The extra last value is a guard: a kernel that writes past its frames changes the 555.
        // With 0 frames the guard is all there is.
        std::vector<int16_t> mix(2 * shape.frames + 1, 555);
        // No level can be -1, so an entry the kernel leaves unwritten shows. With 0 frames the
        // expected level is 0.
        std::vector<int32_t> peaks(shape.noOfTracks, -1);
        kernels.stereo(mix.data(), tracks.data(), shape.frames, shape.frameSize, shape.noOfTracks,
                       left.data(), right.data(), peaks.data());
        for (int f = 0; f < shape.frames; ++f) {
            const int16_t *frame = tracks.data() + f * shape.frameSize;
            ASSERT_EQ(mix[2 * f], reference::mixFrame(frame, left, all)) << "frame " << f;
            ASSERT_EQ(mix[2 * f + 1], reference::mixFrame(frame, right, all)) << "frame " << f;
        }
        EXPECT_EQ(mix.back(), 555);
        EXPECT_EQ(peaks, reference::peaks(tracks, shape.frames, shape.frameSize, all));

        std::vector<int16_t> withoutPeaks(mix.size(), 555);
        // Null peaks ask for the mix alone, which must come out the same as with metering.
        kernels.stereo(withoutPeaks.data(), tracks.data(), shape.frames, shape.frameSize,
                       shape.noOfTracks, left.data(), right.data(), nullptr);
        EXPECT_EQ(withoutPeaks, mix);
    }
}

TEST_P(MixKernelsTest, MonoMixMatchesThePlainLoop)
{
    const MixKernels &kernels = *GetParam();
    unsigned seed = 100;
    for (const Shape &shape : shapes(kernels, true)) {
        SCOPED_TRACE(describe(shape));
        const auto tracks = reference::randomSamples(shape.frames * shape.frameSize, ++seed);
        const auto gains = reference::randomGains(shape.noOfTracks, 65535, ++seed);
        const std::vector<int32_t> all(shape.noOfTracks, 1);
        std::vector<int16_t> mix(shape.frames + 1, 555);
        kernels.mono(mix.data(), tracks.data(), shape.frames, shape.frameSize, shape.noOfTracks,
                     gains.data());
        for (int f = 0; f < shape.frames; ++f) {
            ASSERT_EQ(mix[f], reference::mixFrame(tracks.data() + f * shape.frameSize, gains, all))
                << "frame " << f;
        }
        EXPECT_EQ(mix.back(), 555);
    }
}

TEST_P(MixKernelsTest, PeaksMatchThePlainLoop)
{
    const MixKernels &kernels = *GetParam();
    unsigned seed = 200;
    for (const Shape &shape : shapes(kernels, false)) {
        SCOPED_TRACE(describe(shape));
        // One loud sample in the last frame, which a vector step may not reach.
        auto tracks = quietSamples(shape, ++seed);
        // This is the last track of the last frame: with 7 frames of 5 samples and 3 tracks, index
        // 6 × 5 + 2 = 32. Its expected level is 32767, as the reference caps the absolute value
        // there.
        if (shape.frames > 0)
            tracks[(shape.frames - 1) * shape.frameSize + shape.noOfTracks - 1] = -32768;
        const std::vector<int32_t> all(shape.noOfTracks, 1);
        std::vector<int32_t> peaks(shape.noOfTracks, -1);
        kernels.peak(peaks.data(), tracks.data(), shape.frames, shape.frameSize, shape.noOfTracks);
        EXPECT_EQ(peaks, reference::peaks(tracks, shape.frames, shape.frameSize, all));
    }
}

TEST_P(MixKernelsTest, RangesMatchThePlainLoop)
{
    const MixKernels &kernels = *GetParam();
    unsigned seed = 300;
    for (const Shape &shape : shapes(kernels, false)) {
        SCOPED_TRACE(describe(shape));
        // Both extremes in the last frame.
        auto tracks = quietSamples(shape, ++seed);
        if (shape.frames > 0) {
            // With one track both writes hit the same sample and the second one stays, so -32768
            // is then absent from the data. The expected values are taken from the finished
            // samples and allow for that.
            tracks[(shape.frames - 1) * shape.frameSize] = -32768;
            tracks[(shape.frames - 1) * shape.frameSize + shape.noOfTracks - 1] = 32767;
        }
        // Neither start value is a possible result for 0 frames, where the expected range is the
        // empty one, lowest 32767 and highest -32768. The kernel must therefore write both arrays
        // even without input.
        std::vector<int16_t> lowest(shape.noOfTracks, 1);
        std::vector<int16_t> highest(shape.noOfTracks, -1);
        kernels.range(lowest.data(), highest.data(), tracks.data(), shape.frames, shape.frameSize,
                      shape.noOfTracks);
        for (int t = 0; t < shape.noOfTracks; ++t) {
            int16_t low = 32767;
            int16_t high = -32768;
            for (int f = 0; f < shape.frames; ++f) {
                low = std::min(low, tracks[f * shape.frameSize + t]);
                high = std::max(high, tracks[f * shape.frameSize + t]);
            }
            EXPECT_EQ(lowest[t], low) << "track " << t;
            EXPECT_EQ(highest[t], high) << "track " << t;
        }
    }
}

TEST_P(MixKernelsTest, FullScaleSaturates)
{
    const MixKernels &kernels = *GetParam();
    constexpr int frames = 37;
    const std::vector<int16_t> tracks(frames * 8, -32768);
    // Both sides at the largest gain sum the vector sets take; the right side negative, so that
    // -32768 × -32768 products meet in one pair.
    const std::vector<int16_t> left {32767, 32767, 1, 0, 0, 0, 0, 0};
    // The absolute gains add up to 65535 on each side. The right sum is -32768 × -65535 =
    // 2147450880, which scales to 65535 and saturates to 32767; the left one scales to -65535 and
    // saturates to -32768.
    const std::vector<int16_t> right {-32768, -32767, 0, 0, 0, 0, 0, 0};
    std::vector<int16_t> mix(2 * frames);
    std::vector<int32_t> peaks(8);
    kernels.stereo(mix.data(), tracks.data(), frames, 8, 8, left.data(), right.data(),
                   peaks.data());
    for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(mix[2 * f], -32768) << "frame " << f;
        ASSERT_EQ(mix[2 * f + 1], 32767) << "frame " << f;
    }
    // Peaks come from the samples before any gain, so the tracks with gain 0 also read full scale.
    EXPECT_EQ(peaks, std::vector<int32_t>(8, 32767));

    std::vector<int16_t> mono(frames);
    const std::vector<int16_t> gains {-32768, -32767, 0, 0, 0, 0, 0, 0};
    kernels.mono(mono.data(), tracks.data(), frames, 8, 8, gains.data());
    EXPECT_EQ(mono, std::vector<int16_t>(frames, 32767));
}

// The set's name becomes part of the test name, so it must be unique among the sets and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EverySet, MixKernelsTest, ::testing::ValuesIn(allSets()),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
