#include "dialogs/fWaveformGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace WaveformGeometry;

std::vector<int> xs(const std::vector<Tick> &ticks)
{
    std::vector<int> result;
    for (const Tick &t : ticks) {
        result.push_back(t.x);
    }
    return result;
}

TEST(WaveformGeometry, EightTracksOn240PixelsAt32000Hz)
{
    const int64_t perPixel = framesPerPixel(FramesPerScreen, 240);
    EXPECT_EQ(perPixel, 91);
    EXPECT_EQ(visibleColumns(FramesPerScreen, perPixel, 240), 240);

    const Ruler r = ruler(32000, perPixel, 240, 1000);
    EXPECT_EQ(r.majorSpacing, 352);
    EXPECT_EQ(r.minorSpacing, 35);
    EXPECT_EQ(xs(r.majors), std::vector<int>({0}));
    EXPECT_EQ(r.majors.front().frame, 1000);
    EXPECT_EQ(xs(r.minors), std::vector<int>({35, 70, 105, 140, 175, 210}));
    // Each minor tick stands for the 35 columns of 91 frames before it.
    EXPECT_EQ(r.minors[0].frame, 1000 + 91 * 35);
    EXPECT_EQ(r.minors[5].frame, 1000 + 6 * 91 * 35);
}

struct RulerCase
{
    const char *name;
    int sampleRate;
    int width;
    int major, minor;
    std::vector<int> majors;
    size_t minorCount;
    int lastMinor;
};

class RulerSpacing : public ::testing::TestWithParam<RulerCase>
{
};

TEST_P(RulerSpacing, TicksUpToAndIncludingTheWidth)
{
    const RulerCase &c = GetParam();
    const Ruler r = ruler(c.sampleRate, framesPerPixel(FramesPerScreen, c.width), c.width, 1);
    EXPECT_EQ(r.majorSpacing, c.major);
    EXPECT_EQ(r.minorSpacing, c.minor);
    EXPECT_EQ(xs(r.majors), c.majors);
    ASSERT_EQ(r.minors.size(), c.minorCount);
    if (c.minorCount > 0) {
        EXPECT_EQ(r.minors.back().x, c.lastMinor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RulerSpacing,
    ::testing::Values(
        // 10 frames a pixel: a second is 4410 pixels, so only the tick at 0 is major.
        RulerCase {"wide_44100", 44100, 2205, 4410, 441, {0}, 5, 2205},
        // 2 frames a pixel: 5512.5 pixels a second rounds to the even 5512.
        RulerCase {"halves_to_even", 11025, 11025, 5512, 551, {0, 5512, 11024}, 20, 11020},
        // One frame a pixel on an area wider than the stretch.
        RulerCase {"wider_than_stretch", 22050, 30000, 22050, 2205, {0, 22050}, 13, 28665},
        // 22050 frames in one pixel: under a pixel a second, no ticks of either kind.
        RulerCase {"under_a_pixel", 11025, 1, 0, 0, {}, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WaveformGeometry, EightStripsShareTheHeight)
{
    const Strips s = strips(200, 8);
    EXPECT_DOUBLE_EQ(s.pitch, 23.75);
    EXPECT_EQ(s.halfPitch, 12); // 12.5 rounds to even
    // 59.5 and 154.5 round to even as well.
    EXPECT_EQ(s.centreY, std::vector<int>({12, 36, 60, 83, 107, 131, 154, 178}));
}

TEST(WaveformGeometry, OneTrackLiesAtHalfThePitch)
{
    const Strips s = strips(200, 1);
    EXPECT_DOUBLE_EQ(s.pitch, 190.0);
    EXPECT_EQ(s.centreY, std::vector<int>({100}));
}

TEST(WaveformGeometry, FullScaleSamplesLieHalfAPitchFromTheLine)
{
    const Strips s = strips(200, 1);
    EXPECT_EQ(sampleY(0, s, 100), 100);
    EXPECT_EQ(sampleY(-32768, s, 100), 5); // negative above
    EXPECT_EQ(sampleY(32767, s, 100), 195); // positive below
}

TEST(WaveformGeometry, ColumnsStopAtTheStretchOrTheEdge)
{
    EXPECT_EQ(visibleColumns(FramesPerScreen, 1, 30000), 22050);
    EXPECT_EQ(visibleColumns(100, 7, 50), 15); // the last column holds 2 frames
    EXPECT_EQ(visibleColumns(FramesPerScreen, 91, 0), 0);
}

struct ScrollCase
{
    const char *name;
    int value;
    double recordingFrames;
    int32_t start;
};

class ScrollStart : public ::testing::TestWithParam<ScrollCase>
{
};

TEST_P(ScrollStart, ThousandthsOfTheRecording)
{
    const ScrollCase &c = GetParam();
    EXPECT_EQ(startFrameForScroll(c.value, 1000, c.recordingFrames), c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollStart,
    ::testing::Values(
        ScrollCase {"first_thousandth", 1, 44100.0, 44}, ScrollCase {"half", 500, 44100.0, 22050},
        ScrollCase {"last_frame", 1000, 44100.0, 44100},
        ScrollCase {"fractional_length", 1000, 1000.5, 1000},
        ScrollCase {"before_frame_one", 1, 300.0, 1},
        // A recording that holds only its header is -102.875 frames long.
        ScrollCase {"header_only", 500, -102.875, 1}, ScrollCase {"no_length", 500, 0.0, 1},
        ScrollCase {"beyond_32_bits", 1000, 1e12, std::numeric_limits<int32_t>::max()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
