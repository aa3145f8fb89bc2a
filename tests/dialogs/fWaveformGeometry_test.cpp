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

// Zooming out doubles the stretch up to the whole recording and zooming in retraces the steps.
TEST(WaveformGeometry, ZoomStepsRunFromTheWindowsStretchToTheWholeRecording)
{
    const int64_t base = 22050;
    const int64_t total = 158760000; // an hour at 44100 Hz
    std::vector<int64_t> out {base};
    while (zoomedOut(out.back(), base, total) != out.back()) {
        out.push_back(zoomedOut(out.back(), base, total));
    }
    EXPECT_EQ(out.back(), total);
    EXPECT_EQ(out.size(), 14u); // 22050 * 2^12 is the widest doubling short of an hour
    for (size_t i = 1; i + 1 < out.size(); ++i) {
        EXPECT_EQ(out[i], out[i - 1] * 2);
    }
    for (size_t i = out.size() - 1; i > 0; --i) {
        EXPECT_EQ(zoomedIn(out[i], base, total), out[i - 1]);
    }
    EXPECT_EQ(zoomedIn(base, base, total), base);
    // A recording that fits the window's stretch does not zoom.
    EXPECT_EQ(zoomedOut(base, base, 10000), base);
}

TEST(WaveformGeometry, SummaryColumnsAreWholePointsThatFitTheWidth)
{
    const struct
    {
        int64_t framesPerScreen;
        int width;
        bool summary;
        int64_t perColumn;
    } cases[] = {
        {22050, 240, false, 256}, // the window's own scale at a usual width: 91 frames a column
        {158760000, 1000, true, 158976}, // an hour on 1000 pixels: 620.1 points, rounded up
        {256 * 400, 400, true, 256},
        {256 * 400 + 1, 400, true, 512},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(usesSummary(c.framesPerScreen, c.width, 256), c.summary) << c.framesPerScreen;
        const int64_t perColumn = summaryFramesPerColumn(c.framesPerScreen, c.width, 256);
        EXPECT_EQ(perColumn, c.perColumn) << c.framesPerScreen;
        if (c.summary) {
            EXPECT_LE(visibleColumns(c.framesPerScreen, perColumn, c.width), c.width);
            EXPECT_GE(visibleColumns(c.framesPerScreen, perColumn, c.width) * perColumn,
                      c.framesPerScreen);
        }
    }
    EXPECT_EQ(summaryStart(1, 256), 1);
    EXPECT_EQ(summaryStart(256, 256), 1);
    EXPECT_EQ(summaryStart(257, 256), 257);
    EXPECT_EQ(summaryStart(600, 256), 513);
}

// The ruler's own scale keeps a tick a second; zoomed out, the ticks widen so they stay apart.
TEST(WaveformGeometry, MajorTicksWidenAsTheViewZoomsOut)
{
    EXPECT_EQ(secondsPerMajorTick(32000, 91), 1);
    EXPECT_EQ(secondsPerMajorTick(44100, 2048), 10);
    EXPECT_EQ(secondsPerMajorTick(44100, 40000), 60);
    EXPECT_EQ(secondsPerMajorTick(44100, 158976), 600);
    EXPECT_EQ(secondsPerMajorTick(44100, 10000000), 3600);
    const Ruler wide = ruler(44100, 158976, 1000, 1, 600);
    ASSERT_GE(wide.majors.size(), 2u);
    EXPECT_EQ(wide.majors[1].frame, 1 + int64_t {158976} * wide.majorSpacing);
}

} // namespace
