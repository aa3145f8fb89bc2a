// The levels the meters show: the peak of each channel and whether it clipped (a run of samples
// at full scale, not a single one), over every frame or, with FAST METERS, every fourth.

#include "engine/runs/MeterLevels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs measureLevels() over short hand-written blocks of samples and compares peak and clip flag
// for each channel. Each LevelCase carries its input and the expected levels, and the number of
// expected levels also sets how many channels are checked.
constexpr int16_t top = 32767;
constexpr int16_t bottom = -32768;

struct LevelCase
{
    const char *name;
    int32_t channels;
    int32_t step;
    std::vector<int16_t> samples; // interleaved
    std::vector<MeterLevel> expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw bytes.
void PrintTo(const LevelCase &c, std::ostream *out)
{
    *out << c.name;
}

class Levels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(Levels, PeakAndClipPerChannel)
{
    const LevelCase &c = GetParam();
    // Starts from values no case expects together, so a level that measureLevels() left unwritten
    // shows up, even with no frames at all.
    std::vector<MeterLevel> levels(c.expected.size(), MeterLevel {-1, true});
    measureLevels(levels.data(), c.samples.data(),
                  static_cast<int64_t>(c.samples.size()) / c.channels, c.channels, c.step);
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].peak, c.expected[i].peak) << "channel " << i;
        EXPECT_EQ(levels[i].clipped, c.expected[i].clipped) << "channel " << i;
    }
}

// The magnitude of -32768 is one more than an int16_t holds, so its peak is 32767. With step 4
// only frames 0, 4 and 8 count: 10, 20 and 30 give peak 30, and the full-scale samples between
// them go unseen.
INSTANTIATE_TEST_SUITE_P(
    Cases, Levels,
    ::testing::Values(
        LevelCase {"Silence", 1, 1, {0, 0, 0}, {{0, false}}},
        LevelCase {"NegativeFullScaleFitsTheMeter", 1, 1, {5, bottom, 7}, {{top, false}}},
        LevelCase {"TwoAtFullScaleAreAPeak", 1, 1, {top, top, 0, bottom, bottom}, {{top, false}}},
        LevelCase {"ThreeInARowClip", 1, 1, {0, top, top, top, 0}, {{top, true}}},
        LevelCase {"EitherSignCounts", 1, 1, {bottom, top, bottom, 9}, {{top, true}}},
        LevelCase {"ChannelsApart",
                   2,
                   1,
                   {top, 100, top, -200, top, 300, 0, 0},
                   {{top, true}, {300, false}}},
        LevelCase {"FastLooksAtEveryFourthFrame",
                   1,
                   4,
                   {10, top, top, top, 20, top, top, top, 30},
                   {{30, false}}},
        LevelCase {
            "FastClipsOnFramesLookedAt", 1, 4, {top, 0, 0, 0, top, 0, 0, 0, bottom}, {{top, true}}},
        LevelCase {"NoFrames", 2, 1, {}, {{0, false}, {0, false}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
