/*
 * Checks how prepareRun carries stored buffering, chosen devices and observers into an engine for
 * each kind of run, and which runs missingTracks turns away for want of a track. The fixture fills
 * a store and an AppState with recognisable values, and both table-driven tests build a new engine
 * for each row, so nothing set by one row reaches the next. The observers are stubs that ignore
 * what they are told; only their addresses matter, as proof of which ones the engine was given.
 */
#include "EngineTestSupport.h"
#include "settings/AppState.h"
#include "settings/RunPreparation.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class NoProgress final : public ProgressObserver
{
public:
    int64_t max() const override { return 1; }
    void setMax(int64_t) override { }
    int64_t value() const override { return 0; }
    void setValue(int64_t) override { }
};

class NoCaption final : public TimeLabelObserver
{
public:
    void setCaption(const std::string &) override { }
};

class NoMeters final : public ChannelMeterObserver
{
public:
    int count() const override { return 0; }
    void setValue(int, int) override { }
};

// An engine of four tracks that has never run, a store with buffering unlike every default, and
// devices other than the system's default.
class RunPreparationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        store.saveFloat(SettingKeys::TimeSlice, 0.5f);
        store.saveInt(SettingKeys::NoOfBuffers, 3);
        store.saveInt(SettingKeys::BlockSize, 4);
        store.saveBool(SettingKeys::WindowsFileBuffering, true);
        state.WaveInDeviceId = 1;
        state.WaveOutDeviceId = 2;
        engine.setNoOfTracks(4);
        // Points at the fixture's own stubs, so a test can compare the engine's observers with
        // their addresses.
        observers = {&progress, &caption, &meters, true, true};
    }

    QTemporaryDir folder;
    // Its initialiser reads the folder's path, so it has to stay declared after the folder:
    // members are built in declaration order.
    SettingsStore store {folder.filePath(QStringLiteral("Tamrix.conf"))};
    AppState state;
    TestHost host;
    OvWaveMultitrack engine {host};
    NoProgress progress;
    NoCaption caption;
    NoMeters meters;
    RunObservers observers;
};

// One kind of run and what it should change. False for the buffering or a device means the value
// the engine had before the call; for the other flags it means plain false, or a null progress
// observer.
struct Prepared
{
    RunKind kind;
    bool buffering; // the store's buffering replaces the engine's
    bool fileBuffering;
    bool inputDevice;
    bool outputDevice;
    bool progress;
    bool meterSwitches;
    bool recording;
    bool playing;
};

TEST_F(RunPreparationTest, EachRunTakesWhatItUsesAndLeavesTheRest)
{
    const Prepared cases[] = {
        {RunKind::Playback, true, false, false, true, true, true, false, true},
        {RunKind::Recording, true, true, true, false, false, false, true, false},
        {RunKind::Overdub, true, true, true, true, true, true, true, true},
        {RunKind::Mixdown, false, false, false, false, true, false, false, true},
    };
    for (const Prepared &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TestHost freshHost;
        OvWaveMultitrack fresh(freshHost);
        // Read before the call, since a row that leaves a setting alone is held against whatever a
        // new engine starts with.
        const float sliceBefore = fresh.TimeSlice();
        const int buffersBefore = fresh.NoOfBuffers();
        const int blockBefore = fresh.BlockSize();
        const int inBefore = fresh.WaveInDeviceId();
        const int outBefore = fresh.WaveOutDeviceId();
        // A mark other than zero: Recording has to clear the count, the other three kinds have to
        // leave 99.
        fresh.TotalBytesWritten = 99;

        prepareRun(fresh, c.kind, store, state, observers);

        EXPECT_EQ(fresh.TimeSlice(), c.buffering ? 0.5f : sliceBefore);
        EXPECT_EQ(fresh.NoOfBuffers(), c.buffering ? 3 : buffersBefore);
        EXPECT_EQ(fresh.BlockSize(), c.buffering ? 4 : blockBefore);
        // False for Playback although the store holds true: of the three kinds that take the
        // buffering, only the two that record take this setting.
        EXPECT_EQ(fresh.WindowsFileBuffering(), c.fileBuffering);
        EXPECT_EQ(fresh.WaveInDeviceId(), c.inputDevice ? 1 : inBefore);
        EXPECT_EQ(fresh.WaveOutDeviceId(), c.outputDevice ? 2 : outBefore);
        EXPECT_EQ(fresh.oProgress, c.progress ? &progress : nullptr);
        EXPECT_EQ(fresh.oTimeProgress, &caption);
        EXPECT_EQ(fresh.oChannelMeter, &meters);
        EXPECT_EQ(fresh.PlaybackMeters(), c.meterSwitches);
        EXPECT_EQ(fresh.FastMeters(), c.meterSwitches);
        EXPECT_EQ(fresh.Recording(), c.recording);
        EXPECT_EQ(fresh.Playing(), c.playing);
        EXPECT_EQ(fresh.waveCodec, 1) << "Setup was not called";
        EXPECT_EQ(fresh.TotalBytesWritten, c.kind == RunKind::Recording ? 0 : 99);
    }
}

// The transport's own defaults stand until the user stores buffering of their own.
TEST_F(RunPreparationTest, AnEmptyStoreGivesTheTransportsDefaults)
{
    // A file of its own, so the fixture's 0.5, 3 and 4 cannot reach the engine and the buffering
    // keys are absent.
    SettingsStore empty(folder.filePath(QStringLiteral("empty.conf")));
    prepareRun(engine, RunKind::Overdub, empty, state, observers);
    EXPECT_EQ(engine.TimeSlice(), ReaderDefaults::TimeSliceTransport);
    EXPECT_EQ(engine.NoOfBuffers(), ReaderDefaults::NoOfBuffers);
    EXPECT_EQ(engine.BlockSize(), ReaderDefaults::BlockSizeTransport);
    EXPECT_EQ(engine.WindowsFileBuffering(), ReaderDefaults::WindowsFileBuffering);
}

TEST_F(RunPreparationTest, ARunWithoutItsTracksIsRefusedInTheUsersWords)
{
    struct Case
    {
        int playbackTrack; // 0: none chosen
        int recordTrack;
        RunKind kind;
        std::optional<std::string> refusal;
    };
    const std::string noPlayback = "No tracks have been selected for playback!";
    const std::string noRecord = "No tracks have been selected for recording!";
    // Overdub may start with nothing to play but not with nothing to record, and Mixdown may start
    // with neither.
    const Case cases[] = {
        {1, 2, RunKind::Playback, std::nullopt},
        {0, 2, RunKind::Playback, noPlayback},
        {1, 2, RunKind::Recording, std::nullopt},
        {1, 0, RunKind::Recording, noRecord},
        {0, 2, RunKind::Overdub, std::nullopt},
        {1, 0, RunKind::Overdub, noRecord},
        {0, 0, RunKind::Mixdown, std::nullopt},
        // A track past the recording's last does not count.
        {5, 2, RunKind::Playback, noPlayback},
        {1, 5, RunKind::Recording, noRecord},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " playback "
                                        << c.playbackTrack << " record " << c.recordTrack);
        TestHost freshHost;
        OvWaveMultitrack fresh(freshHost);
        fresh.setNoOfTracks(4);
        // A new engine chooses the first two tracks for both; this table chooses its own.
        for (int t = 1; t <= 8; ++t) {
            // Clears all eight, not just the four in use, so a choice on track 5 comes from its
            // row alone.
            fresh.setTrackPlaybackSetting(t, 0);
            fresh.setTrackRecordSetting(t, 0);
        }
        if (c.playbackTrack != 0) {
            fresh.setTrackPlaybackSetting(c.playbackTrack, 1);
        }
        if (c.recordTrack != 0) {
            fresh.setTrackRecordSetting(c.recordTrack, 1);
        }
        EXPECT_EQ(missingTracks(fresh, c.kind), c.refusal);
    }
}

} // namespace
