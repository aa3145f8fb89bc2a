/*
 * Checks how the engine turns scroll bar values into frames, frames into time texts, and its own
 * state into calls on the window's observers. The position tests set the recording's length by
 * resizing the file, because the engine works the length out from the file's size. The conversion
 * tests need only a sample rate. The observer tests hang small doubles on the engine's observer
 * pointers; these store what they are given or throw on demand, so a test can read the calls back
 * and see that a failing observer does not stop the engine.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

class PositionTest : public ::testing::Test
{
protected:
    // An eight-track recording of the given length in frames.
    void makeRecording(int64_t frames)
    {
        engine.setRecordingFileName(folder.file("take.ovw"));
        engine.setSampleRate(44100);
        ASSERT_TRUE(engine.CreateFile());
        // A frame is eight 2-byte samples, 16 bytes, and the samples start after 3000 bytes, so
        // 44100 frames need 708600 bytes. The samples themselves are never written, as positions
        // depend on the length alone.
        std::filesystem::resize_file(folder.file("take.ovw"), uintmax_t(3000 + frames * 16));
    }

    ScratchFolder folder;
    TestHost host;
    // Built on host, so it must be declared after it; it is then also destroyed before it.
    OvWaveMultitrack engine {host};
};

} // namespace

TEST_F(PositionTest, StartAndStopFromScrollBarValues)
{
    makeRecording(44100);
    // 500 / 1000 of 44100 frames is 22050. With no run in progress the current frame follows the
    // start position.
    engine.ChangePosition(500, 1000);
    EXPECT_EQ(engine.startPosition(), 22050);
    EXPECT_EQ(engine.currentFrame(), 22050);
    // In proportion this would be frame 44 (44.1), but the lowest scroll bar value has to mean the
    // very first frame.
    engine.ChangePosition(1, 1000);
    EXPECT_EQ(engine.startPosition(), 1);
    EXPECT_EQ(engine.currentFrame(), 1);

    engine.ChangePositionStop(1000, 1000);
    EXPECT_EQ(engine.stopPosition(), 44100);
    EXPECT_EQ(engine.currentFrame(), 1) << "the stop position leaves the current frame";

    // This only marks a run as in progress; nothing plays. From here on the start position may
    // move while the current frame must not.
    engine.runState().goAhead(RunKind::Playback);
    engine.ChangePosition(250, 1000);
    EXPECT_EQ(engine.startPosition(), 11025);
    EXPECT_EQ(engine.currentFrame(), 1) << "a run in progress keeps its place";
    engine.runState().goAhead(RunKind::Recording);
    engine.ChangePosition(750, 1000);
    EXPECT_EQ(engine.currentFrame(), 1);
}

// The position is value * frames / maximum, and values above the maximum are not clamped.
// Expecting 4 for 4.5 rules out rounding halves up, and 8 for 7.5 rules out truncation.
TEST_F(PositionTest, HalvesRoundToEven)
{
    makeRecording(3);
    engine.ChangePosition(3, 2); // 4.5
    EXPECT_EQ(engine.startPosition(), 4);
    engine.ChangePosition(5, 2); // 7.5
    EXPECT_EQ(engine.startPosition(), 8);
}

TEST_F(PositionTest, NeverBeforeTheFirstFrame)
{
    makeRecording(0);
    std::filesystem::resize_file(folder.file("take.ovw"), 1354); // length -102.875 frames
    // Half of the negative length is about frame -51, which must be raised to 1.
    engine.ChangePosition(500, 1000);
    EXPECT_EQ(engine.startPosition(), 1);
    EXPECT_EQ(engine.currentFrame(), 1);
    engine.ChangePositionStop(1000, 1000);
    EXPECT_EQ(engine.stopPosition(), 1);
    // A maximum of 0 gives no usable ratio, yet the start must still land on frame 1.
    engine.ChangePosition(500, 0);
    EXPECT_EQ(engine.startPosition(), 1);
}

TEST(TimeConversions, FramesSecondsAndTexts)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.setSampleRate(44100);
    EXPECT_EQ(engine.ConvFramesToSecs(66150), 1.5f);

    // The last field holds hundredths, cut off and not rounded. Minutes keep counting past 99 and
    // never turn into hours.
    const struct
    {
        int64_t frames;
        const char *text;
    } cases[] = {
        {0, "00:00.00"},
        {66150, "00:01.50"},
        {5292000, "02:00.00"},
        {74970, "00:01.70"},
        {12789, "00:00.29"}, // 0.29 s exactly; in binary floating point just below
        {44099, "00:00.99"}, // truncated: rounding would make the field 100
        {264600000, "100:00.00"},
        {-103, "00:00.00"}, // before the first frame of an empty recording
        {int64_t(44100) * 3600 * 20 + 22050, "1200:00.50"}, // past a 32-bit frame count
    };
    for (const auto &c : cases) {
        EXPECT_EQ(engine.ConvFramesToMinsSecsTenths(c.frames), c.text) << c.frames;
    }
    engine.setSampleRate(11025);
    // The 110 extra frames last 0.00998 s at this rate, just short of one hundredth, so the field
    // stays 00.
    EXPECT_EQ(engine.ConvFramesToMinsSecsTenths(11025 * 61 + 110), "01:01.00");

    const struct
    {
        int64_t secs;
        const char *text;
    } minsSecs[] = {{125, "02:05"}, {6000, "100:00"}, {59, "00:59"}, {0, "00:00"}};
    for (const auto &c : minsSecs) {
        EXPECT_EQ(OvWaveMultitrack::FormatMinsSecs(c.secs), c.text) << c.secs;
    }
}

namespace {

struct RecordingProgress : ProgressObserver
{
    int64_t max() const override { return maxValue; }
    // Throws before storing, so after a failure max() still returns the previous maximum.
    void setMax(int64_t v) override
    {
        if (failing) {
            throw std::runtime_error("gone");
        }
        maxValue = v;
    }
    int64_t value() const override { return values.empty() ? 0 : values.back(); }
    void setValue(int64_t v) override { values.push_back(v); }
    int64_t maxValue = 0;
    std::vector<int64_t> values;
    bool failing = false;
};

struct RecordingLabel : TimeLabelObserver
{
    void setCaption(const std::string &caption) override { captions.push_back(caption); }
    std::vector<std::string> captions;
};

struct RecordingMeters : ChannelMeterObserver
{
    int count() const override { return int(levels.size()); }
    void setValue(int item, int value) override
    {
        if (item == failingItem) {
            throw std::runtime_error("meter");
        }
        levels.at(size_t(item - 1)) = value;
    }
    // Starts at 99 so that an item reset to 0 can be told from one never touched. Items are
    // numbered from 1.
    std::vector<int> levels = std::vector<int>(8, 99);
    int failingItem = 0;
};

} // namespace

TEST(Observers, ProgressMaximumAndValue)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    RecordingProgress progress;
    int64_t maximum = 0;
    // The argument is passed by reference and raised to at least 1, so the caller sees the
    // adjusted maximum as well.
    engine.SetProgressMax(maximum);
    EXPECT_EQ(maximum, 1) << "adjusted without an observer too";

    engine.oProgress = &progress;
    maximum = 5;
    engine.SetProgressMax(maximum);
    EXPECT_EQ(progress.maxValue, 5);
    maximum = -7;
    engine.SetProgressMax(maximum);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(progress.maxValue, 1);
    progress.failing = true;
    maximum = 5;
    engine.SetProgressMax(maximum); // the observer's failure is ignored

    engine.setCurrentFrame(3);
    engine.ShowProgress();
    engine.ShowProgress();
    engine.setCurrentFrame(4);
    engine.ShowProgress();
    // The observer's own maximum is still 1 after its failure, so the cap of 5 must come from the
    // value last given to SetProgressMax. Frame 90 is shown as 5 once, and the repeated call adds
    // nothing.
    engine.setCurrentFrame(90);
    engine.ShowProgress(); // capped at the maximum
    engine.ShowProgress();
    EXPECT_EQ(progress.values, (std::vector<int64_t> {3, 4, 5}));
}

TEST(Observers, TimeLabelShowsChangesOnly)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.ShowTimePosition(5); // no label: nothing to do
    RecordingLabel label;
    engine.oTimeProgress = &label;
    engine.ShowTimePosition(125);
    engine.ShowTimePosition(125);
    engine.ShowTimePosition(126);
    EXPECT_EQ(label.captions, (std::vector<std::string> {"02:05", "02:06"}));
}

TEST(Observers, ResetMetersOfTheRecordingsTracks)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.ResetChannelMeters(); // no meters: nothing to do
    RecordingMeters meters;
    meters.failingItem = 2;
    engine.oChannelMeter = &meters;
    engine.setNoOfTracks(3);
    engine.ResetChannelMeters();
    // Item 2 threw and keeps its 99, item 3 is reset all the same, and items 4 to 8 lie beyond the
    // three tracks.
    EXPECT_EQ(meters.levels, (std::vector<int> {0, 99, 0, 99, 99, 99, 99, 99}));
    engine.setNoOfTracks(20); // more tracks than meter items
    engine.ResetChannelMeters();
    EXPECT_EQ(meters.levels[7], 0);
}
