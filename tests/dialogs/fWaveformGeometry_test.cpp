#include "dialogs/fWaveformGeometry.h"
#include "engine/TimeText.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace WaveformGeometry;

// The stretch asked for spans the width exactly, however the width divides it.
TEST(WaveformGeometry, TheStretchSpansTheWidth)
{
    const struct
    {
        const char *name;
        int64_t framesPerScreen;
        int width;
        int64_t frames;
        int columns;
    } cases[] = {
        {"own_stretch", FramesPerScreen, 240, FramesPerScreen, 240},
        {"own_stretch_wider_than_it", FramesPerScreen, 30000, FramesPerScreen, 22050},
        // 8, 16, 32 and 64 s at 44100 Hz on 1180 pixels, and 2 s on 292.
        {"8_s", 352800, 1180, 352800, 1180},
        {"16_s", 705600, 1180, 705600, 1180},
        {"32_s", 1411200, 1180, 1411200, 1180},
        {"64_s", 2822400, 1180, 2822400, 1180},
        {"2_s_narrow", 88200, 292, 88200, 292},
        {"no_width", FramesPerScreen, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Scale scale = stretchScale(1001, c.framesPerScreen, c.width);
        EXPECT_EQ(scale.first, 1001);
        EXPECT_EQ(scale.frames, c.frames);
        EXPECT_EQ(scale.columns, c.columns);
        if (scale.empty()) {
            continue;
        }
        EXPECT_EQ(scale.columnStart(scale.columns), 1001 + c.frames);
        const auto perColumn = static_cast<int64_t>(scale.framesPerColumn());
        for (int x = 0; x < scale.columns; ++x) {
            const int64_t frames = scale.columnStart(x + 1) - scale.columnStart(x);
            ASSERT_TRUE(frames == perColumn || frames == perColumn + 1) << "column " << x;
            // The frames a column begins and ends with are drawn in it.
            ASSERT_EQ(columnOfFrame(scale, scale.columnStart(x)), x);
            ASSERT_EQ(columnOfFrame(scale, scale.columnStart(x + 1) - 1), x);
        }
        EXPECT_EQ(columnOfFrame(scale, 1000), -1);
        EXPECT_EQ(columnOfFrame(scale, 1001 + c.frames), -1);
    }
}

// A zoomed-out view drawn from the summary spans the width from the point its start lies in.
TEST(WaveformGeometry, SummaryViewsSpanTheWidthFromAWholePoint)
{
    EXPECT_FALSE(usesSummary(FramesPerScreen, 240, 256));
    EXPECT_TRUE(usesSummary(256 * 400, 400, 256));
    EXPECT_FALSE(usesSummary(256 * 400 - 1, 400, 256));
    const Scale scale = summaryScale(600, 256 * 400 + 1, 400, 256);
    EXPECT_EQ(scale.first, 513);
    EXPECT_EQ(scale.columns, 400);
    EXPECT_EQ(scale.columnStart(400), 513 + 256 * 400 + 1);
    EXPECT_EQ(summaryStart(1, 256), 1);
    EXPECT_EQ(summaryStart(256, 256), 1);
    EXPECT_EQ(summaryStart(257, 256), 257);
    EXPECT_EQ(summaryStart(600, 256), 513);
}

// The ruler labels round times, 1, 2 or 5 times a power of ten of seconds or minutes, as
// closely as labels of the width given allow; minor ticks divide the step between them.
struct RulerCase
{
    const char *name;
    int sampleRate;
    Scale scale;
    int width;
    int64_t labelStep, minorStep; // hundredths of a second
    std::vector<int> labelXs; // the first labels, left to right
    std::vector<std::string> labels;
};

void PrintTo(const RulerCase &c, std::ostream *out)
{
    *out << c.name;
}

class RulerLabels : public ::testing::TestWithParam<RulerCase>
{
};

TEST_P(RulerLabels, FallOnRoundTimesThatDoNotOverlap)
{
    const RulerCase &c = GetParam();
    const int labelSpacing = 62;
    const Ruler r = ruler(c.sampleRate, c.scale, c.width, labelSpacing);
    EXPECT_EQ(r.labelStep, c.labelStep);
    EXPECT_EQ(r.minorStep, c.minorStep);
    ASSERT_GE(r.majors.size(), c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
        EXPECT_EQ(r.majors[i].x, c.labelXs[i]) << i;
        EXPECT_EQ(formatMinsSecsHundredths(r.majors[i].frame, c.sampleRate), c.labels[i]) << i;
    }
    for (size_t i = 0; i < r.majors.size(); ++i) {
        EXPECT_EQ(r.majors[i].hundredths % c.labelStep, 0);
        EXPECT_LE(r.majors[i].x, c.width);
        if (i > 0) {
            EXPECT_GE(r.majors[i].x - r.majors[i - 1].x, labelSpacing - 1) << i;
        }
    }
    for (const Tick &t : r.minors) {
        EXPECT_EQ(t.hundredths % c.minorStep, 0);
        EXPECT_NE(t.hundredths % c.labelStep, 0) << "a minor tick on a label";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RulerLabels,
    ::testing::Values(
        // The window's own stretch from frame 1000 at 32000 Hz on 240 pixels: 0.1 s is 35
        // pixels and 0.2 s the first step that leaves room for a label; 0.02 s is 7 pixels.
        RulerCase {"own_stretch_32000",
                   32000,
                   {1000, 22050, 240},
                   240,
                   20,
                   2,
                   {59, 128, 198},
                   {"00:00.20", "00:00.40", "00:00.60"}},
        // Scrolled to just before half a second at 11025 Hz: the first label is 0.5 s itself.
        RulerCase {"scrolled_11025",
                   11025,
                   {5513, 22050, 400},
                   400,
                   50,
                   5,
                   {0, 100, 200},
                   {"00:00.50", "00:01.00", "00:01.50"}},
        // 16 s on 1180 pixels: a label a second, the last at the right edge.
        RulerCase {"16_s_44100",
                   44100,
                   {1, 705600, 1180},
                   1180,
                   100,
                   10,
                   {0, 74, 148},
                   {"00:00.00", "00:01.00", "00:02.00"}},
        RulerCase {"16_s_48000",
                   48000,
                   {1, 768000, 1180},
                   1180,
                   100,
                   10,
                   {0, 74, 148},
                   {"00:00.00", "00:01.00", "00:02.00"}},
        // An hour on 1000 pixels: every five minutes, a tick a minute between.
        RulerCase {"hour_44100",
                   44100,
                   {1, 158760000, 1000},
                   1000,
                   30000,
                   6000,
                   {0, 83, 167},
                   {"00:00.00", "05:00.00", "10:00.00"}}),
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

} // namespace
