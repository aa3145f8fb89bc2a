// The operations as the engine calls them: track numbers from 1, enables, odd counts, argument
// checks. The kernels behind them are compared with the plain loops in MixKernels_test.

#include "Reference.h"
#include "samplelib/SampleLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>

using namespace samplelib;

namespace {

// Eight tracks of 41 frames, every sample distinct.
struct EightTracks
{
    static constexpr int tracks = 8;
    static constexpr int frames = 41;
    // The fixed seed gives every test that builds this struct the same samples.
    EightTracks() { samples = reference::randomSamples(frames * tracks, 9); }
    // The pointer reaches into samples and is valid only as long as this object lives. f is not
    // checked and has to stay within 0 to 40.
    const int16_t *frame(int f) const { return samples.data() + f * tracks; }
    std::vector<int16_t> samples;
};

TEST(SampleLibTest, StereoMergeMixesOnlyEnabledTracks)
{
    const EightTracks data;
    // Tracks 2, 5 and 8 are disabled below but have gains other than 0 here, so a mix that ignored
    // the enables would come out different.
    const std::vector<int16_t> left {1599, 3000, 0, 8000, 100, 16000, 2000, 1500};
    const std::vector<int16_t> right {1599, 0, 3000, -8000, 200, 300, 16000, 1};
    // Any value other than 0 enables a track, -1 included, which is how the reference loops read
    // it too.
    const std::vector<int32_t> enables {1, 0, -1, 1, 0, 1, 1, 0};
    // The stereo merges count single values, not frames: 83 values hold 41 whole frames and one
    // value over.
    const int n = 2 * data.frames + 1; // odd: the last value of mix stays
    std::vector<int16_t> mix(n, 777);
    // A disabled track must be set to 0, not skipped, or its -1 would remain and the comparison
    // fail.
    std::vector<int32_t> peaks(8, -1);
    ASSERT_TRUE(MergeOvWaveTracksIntoStereoPeak(mix.data(), data.samples.data(), n, 8, left.data(),
                                                right.data(), enables.data(), 8, peaks.data()));
    for (int f = 0; f < data.frames; ++f) {
        ASSERT_EQ(mix[2 * f], reference::mixFrame(data.frame(f), left, enables)) << f;
        ASSERT_EQ(mix[2 * f + 1], reference::mixFrame(data.frame(f), right, enables)) << f;
    }
    EXPECT_EQ(mix.back(), 777);
    EXPECT_EQ(peaks, reference::peaks(data.samples, data.frames, 8, enables));

    std::vector<int16_t> plain(n, 777);
    // The merge without peaks has to give the same samples and leave the same spare value alone.
    ASSERT_TRUE(MergeOvWaveTracksIntoStereo2(plain.data(), data.samples.data(), n, 8, left.data(),
                                             right.data(), enables.data(), 8));
    EXPECT_EQ(plain, mix);
}

TEST(SampleLibTest, MonoMergeMixesOnlyEnabledTracks)
{
    const EightTracks data;
    // Tracks 1 and 3 have opposite gains and track 5 the largest positive one, so sums of both
    // signs occur. Among the disabled tracks, 6 to 8 have small gains that would show if they were
    // mixed in.
    const std::vector<int16_t> gains {3198, 100, -3198, 0, 32767, 5, 6, 7};
    const std::vector<int32_t> enables {1, 1, 1, 0, 1, 0, 0, 0};
    std::vector<int16_t> mix(data.frames + 1, 777);
    // The count here is in frames, one output value each, unlike the stereo merges, which count
    // two values a frame.
    ASSERT_TRUE(MergeOvWaveTracksIntoMono(mix.data(), data.samples.data(), data.frames, 8,
                                          gains.data(), enables.data(), 8));
    for (int f = 0; f < data.frames; ++f)
        ASSERT_EQ(mix[f], reference::mixFrame(data.frame(f), gains, enables)) << f;
    EXPECT_EQ(mix.back(), 777);
}

// Gains beyond what 32-bit sums can hold take the 64-bit way and still saturate correctly.
TEST(SampleLibTest, LargeGainsSaturateWithoutOverflow)
{
    const std::vector<int16_t> samples(8 * 20, -32768);
    // Eight products of -32768 × -32768 add up to 8589934592, four times what a signed 32-bit sum
    // can reach. Scaled down that is 262144, which saturates to 32767.
    const std::vector<int16_t> loud(8, -32768);
    const std::vector<int32_t> enables(8, 1);
    std::vector<int16_t> mix(40);
    ASSERT_TRUE(MergeOvWaveTracksIntoStereo2(mix.data(), samples.data(), 40, 8, loud.data(),
                                             loud.data(), enables.data(), 8));
    EXPECT_EQ(mix, std::vector<int16_t>(40, 32767));
    // The mono merge writes 20 values, one for each frame. The other 20 still hold the 32767 of
    // the stereo merge above, so the whole vector compares equal.
    ASSERT_TRUE(MergeOvWaveTracksIntoMono(mix.data(), samples.data(), 20, 8, loud.data(),
                                          enables.data(), 8));
    EXPECT_EQ(mix, std::vector<int16_t>(40, 32767));
}

TEST(SampleLibTest, PeakSamplesMetersEnabledTracksOnly)
{
    // Three tracks in frames of four: the fourth sample of each frame belongs to no track.
    std::vector<int16_t> samples(4 * 50, 0);
    // An index is frame × 4 + track, counted from 0. The level of -32768 is 32767, since the
    // absolute value is capped.
    samples[4 * 10 + 0] = -32768;
    // This sample decides the level of the second track: if the last frame were missed, the 1000
    // from frame 20 would be reported.
    samples[4 * 49 + 1] = 1234; // in the last frame
    samples[4 * 20 + 1] = -1000;
    // The third track is disabled, so this loud sample must leave its level at 0.
    samples[4 * 30 + 2] = 20000;
    samples[4 * 5 + 3] = 32767;
    std::vector<int32_t> peaks(3, -1);
    const std::vector<int32_t> enables {1, 1, 0};
    ASSERT_TRUE(PeakSamples(peaks.data(), samples.data(), 50, 4, enables.data(), 3, 16));
    EXPECT_EQ(peaks, (std::vector<int32_t> {32767, 1234, 0}));
}

TEST(SampleLibTest, CopiesIntoTracksLeaveOtherSamplesAlone)
{
    std::vector<int16_t> input(9);
    std::iota(input.begin(), input.end(), 1); // 1..9: four stereo frames and one spare value
    struct Case
    {
        const char *what;
        // The functions capture input by reference, so they may only run while this test's input
        // exists.
        std::function<bool(int16_t *)> copy;
        std::vector<int16_t> expected; // three tracks per frame, 0 where nothing was copied
    };
    // Tracks count from 1. The mono copy takes a number of frames, the stereo copies a number of
    // values, so 9 and 8 both mean four frames. In the single-track copy the last argument picks
    // the channel, 0 for left and 1 for right: left to track 3 puts 1, 3, 5 and 7 at indices 2, 5,
    // 8 and 11.
    const Case cases[] = {
        {"mono to track 2",
         [&](int16_t *t) { return CopyFromMonoToOvWaveTrack(input.data(), t, 4, 2, 3); },
         {0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0}},
        {"left to track 3",
         [&](int16_t *t) { return CopyFromStereoToOvWaveTrack(input.data(), t, 9, 3, 3, 0); },
         {0, 0, 1, 0, 0, 3, 0, 0, 5, 0, 0, 7, 0, 0, 0}},
        {"right to track 1",
         [&](int16_t *t) { return CopyFromStereoToOvWaveTrack(input.data(), t, 8, 1, 3, 1); },
         {2, 0, 0, 4, 0, 0, 6, 0, 0, 8, 0, 0, 0, 0, 0}},
        {"left to 3, right to 1",
         [&](int16_t *t) { return CopyFromStereoToOvWaveTracks(input.data(), t, 9, 3, 1, 3); },
         {2, 0, 1, 4, 0, 3, 6, 0, 5, 8, 0, 7, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // There is room for five frames but only four are copied, so the last three zeros show a
        // copy that runs too far.
        std::vector<int16_t> tracks(15, 0);
        ASSERT_TRUE(c.copy(tracks.data()));
        EXPECT_EQ(tracks, c.expected);
    }
}

TEST(SampleLibTest, CopyLongsCopiesWholeUnitsAndAllowsOverlap)
{
    std::vector<int32_t> values {1, 2, 3, 4, 5, 6};
    // Source and target overlap by three values. A plain forward copy would read what it had just
    // written and give 1, 1, 1, 1, 1, 6.
    ASSERT_TRUE(CopyLongs(values.data(), values.data() + 1, 4));
    EXPECT_EQ(values, (std::vector<int32_t> {1, 1, 2, 3, 4, 6}));

    const std::vector<int16_t> mix {10, 20, 30, 40, 50};
    std::vector<int16_t> device(5, 0);
    // A unit is four bytes whatever the element type, so two units move four 16-bit samples and
    // the fifth stays 0.
    ASSERT_TRUE(CopyLongs(mix.data(), device.data(), 2));
    EXPECT_EQ(device, (std::vector<int16_t> {10, 20, 30, 40, 0}));
    EXPECT_TRUE(CopyLongs(mix.data(), device.data(), 0));
}

// Every mask of every frame size up to eight tracks, at an odd byte: the gathered samples are
// the set tracks frame by frame, and scattered back into other frames they replace those tracks
// alone.
TEST(SampleLibTest, GatherAndScatterMoveTheSetTracksAlone)
{
    const EightTracks data;
    for (int32_t frameSize = 1; frameSize <= 8; ++frameSize) {
        // Bit t of the mask stands for track t counted from 0. Mask 0 is left out because a call
        // without tracks is refused, as checked at the end.
        for (uint32_t tracks = 1; tracks < (1U << frameSize); ++tracks) {
            // For frame size 3 and mask 5 the expected samples are those at 0, 2, 3, 5, 6, 8 and
            // so on.
            std::vector<int16_t> expected;
            for (int f = 0; f < data.frames; ++f) {
                for (int t = 0; t < frameSize; ++t) {
                    if ((tracks >> t & 1U) != 0) {
                        expected.push_back(data.samples[size_t(f * frameSize + t)]);
                    }
                }
            }
            // The spare byte in front moves the samples to an odd offset, so neither function may
            // rely on 16-bit alignment on the byte side.
            std::vector<uint8_t> gathered(expected.size() * 2 + 1);
            ASSERT_TRUE(GatherTrackSamples(data.samples.data(), gathered.data() + 1, data.frames,
                                           frameSize, tracks));
            std::vector<int16_t> got(expected.size());
            // The bytes are copied out because an int16_t must not be read through a misaligned
            // pointer.
            std::memcpy(got.data(), gathered.data() + 1, got.size() * 2);
            ASSERT_EQ(got, expected) << frameSize << " tracks, mask " << tracks;

            std::vector<int16_t> frames(size_t(data.frames * frameSize), -7);
            ASSERT_TRUE(ScatterTrackSamples(gathered.data() + 1, frames.data(), data.frames,
                                            frameSize, tracks));
            for (size_t i = 0; i < frames.size(); ++i) {
                // With frame size 3 and mask 5, sample 4 is track 4 % 3 = 1, whose bit is clear,
                // so the old -7 must still be there.
                const bool set = (tracks >> (i % size_t(frameSize)) & 1U) != 0;
                ASSERT_EQ(frames[i], set ? data.samples[i] : -7)
                    << frameSize << " tracks, mask " << tracks << ", sample " << i;
            }
        }
    }
    int16_t sample = 1;
    // Bit 2 names a third track in a frame of two.
    EXPECT_FALSE(GatherTrackSamples(&sample, &sample, 1, 2, 0b100)) << "a track past the frame";
    EXPECT_FALSE(ScatterTrackSamples(&sample, &sample, 1, 2, 0)) << "no track";
}

// Arguments that would reach outside a frame, or mean nothing, are refused and nothing is written.
TEST(SampleLibTest, BadArgumentsAreRefusedWithoutWriting)
{
    std::vector<int16_t> input(64, 5);
    std::vector<int16_t> gains(64, 1000);
    std::vector<int32_t> enables(64, 1);
    struct Case
    {
        const char *what;
        // Each call gets both outputs and uses the ones its operation writes; the loop below
        // checks both every time.
        std::function<bool(int16_t *out, int32_t *peaks)> call;
    };
    const Case cases[] = {
        {"mono copy to track 0",
         [&](int16_t *o, int32_t *) {
             // Track numbers start at 1, so 0 would point before the frame.
             return CopyFromMonoToOvWaveTrack(input.data(), o, 4, 0, 2);
         }},
        {"mono copy past the frame",
         [&](int16_t *o, int32_t *) {
             return CopyFromMonoToOvWaveTrack(input.data(), o, 4, 3, 2);
         }},
        {"mono copy with frame size 0",
         [&](int16_t *o, int32_t *) {
             return CopyFromMonoToOvWaveTrack(input.data(), o, 4, 1, 0);
         }},
        {"mono copy of a negative count",
         [&](int16_t *o, int32_t *) {
             return CopyFromMonoToOvWaveTrack(input.data(), o, -2, 1, 2);
         }},
        {"stereo copy of channel 2",
         [&](int16_t *o, int32_t *) {
             return CopyFromStereoToOvWaveTrack(input.data(), o, 4, 1, 2, 2);
         }},
        {"stereo copy past the frame",
         [&](int16_t *o, int32_t *) {
             return CopyFromStereoToOvWaveTrack(input.data(), o, 4, 3, 2, 0);
         }},
        {"two-track copy, second past the frame",
         [&](int16_t *o, int32_t *) {
             return CopyFromStereoToOvWaveTracks(input.data(), o, 4, 1, 3, 2);
         }},
        {"two-track copy without input",
         [&](int16_t *o, int32_t *) {
             return CopyFromStereoToOvWaveTracks(nullptr, o, 4, 1, 2, 2);
         }},
        {"stereo merge, frame smaller than tracks",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoStereo2(o, input.data(), 8, 2, gains.data(), gains.data(),
                                                 enables.data(), 3);
         }},
        {"stereo merge of no tracks",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoStereo2(o, input.data(), 8, 2, gains.data(), gains.data(),
                                                 enables.data(), 0);
         }},
        {"stereo merge of 65 tracks",
         [&](int16_t *o, int32_t *) {
             // The count is 0, so there is nothing to mix and the refusal has to come from the
             // number of tracks alone.
             return MergeOvWaveTracksIntoStereo2(o, input.data(), 0, 65, gains.data(), gains.data(),
                                                 enables.data(), 65);
         }},
        {"stereo merge without right gains",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoStereo2(o, input.data(), 8, 2, gains.data(), nullptr,
                                                 enables.data(), 2);
         }},
        {"stereo peak merge without peaks",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoStereoPeak(o, input.data(), 8, 2, gains.data(),
                                                    gains.data(), enables.data(), 2, nullptr);
         }},
        {"mono merge of a negative count",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoMono(o, input.data(), -1, 2, gains.data(), enables.data(),
                                              2);
         }},
        {"mono merge without enables",
         [&](int16_t *o, int32_t *) {
             return MergeOvWaveTracksIntoMono(o, input.data(), 4, 2, gains.data(), nullptr, 2);
         }},
        {"peaks of 8-bit samples",
         [&](int16_t *, int32_t *p) {
             // The last argument is the sample width in bits; the accepted call in the peak test
             // above passes 16.
             return PeakSamples(p, input.data(), 4, 2, enables.data(), 2, 8);
         }},
        {"peaks, frame smaller than tracks",
         [&](int16_t *, int32_t *p) {
             return PeakSamples(p, input.data(), 4, 1, enables.data(), 2, 16);
         }},
        {"copy of a negative count of longs",
         [&](int16_t *o, int32_t *) { return CopyLongs(input.data(), o, -1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh outputs, so a write by one call cannot be blamed on another.
        std::vector<int16_t> out(64, -7);
        std::vector<int32_t> peaks(8, -7);
        EXPECT_FALSE(c.call(out.data(), peaks.data()));
        EXPECT_EQ(out, std::vector<int16_t>(64, -7));
        EXPECT_EQ(peaks, std::vector<int32_t>(8, -7));
    }
}

} // namespace
