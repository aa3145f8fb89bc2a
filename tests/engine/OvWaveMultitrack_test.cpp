/*
 * Checks the multitrack engine's per-track tables: gains, playback enables, the choice of record
 * tracks and the stored properties. Volume and pan setters recompute a track's gains from the
 * current track count, while Setup does so for the tracks within that count. Record settings
 * choose up to two tracks and also silence playback, but that silencing waits for the next
 * recomputation. Track numbers run from 1 to 64, and settings use -1 for on.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The first three fields are the inputs; the other three are the gains expected from them.
struct GainCase
{
    int32_t tracks, volume, pan;
    int16_t left, right, mono;
};

} // namespace

TEST(Gains, WorkedCases)
{
    // The rows fit left = ((256 - volume) * (32 - pan) - 1) / (tracks / 2), with + pan for the
    // right side, a divisor of at least 1, and mono as the sum of both. For 8 tracks, volume 56
    // and pan 0 this is (200 * 32 - 1) / 4 = 1599 per side and 3198 for mono.
    const GainCase cases[] = {
        {8, 0, -32, 4095, 0, 4095},
        {8, 56, 0, 1599, 1599, 3198},
        {8, 0, 32, 0, 4095, 4095},
        {8, 256, 0, 0, 0, 0}, // silent: (0 * 32 - 1) / 4 truncates to 0
        {2, 0, 0, 8191, 8191, 16382},
        {2, 0, -32, 16383, -1, 16382},
        {6, 512, 0, -2731, -2731, -5462}, // the quietest fader value validation accepts
        // One track: no division by zero, and as loud as each track of a pair.
        {1, 0, 0, 8191, 8191, 16382},
        {1, 56, 0, 6399, 6399, 12798},
        {1, 0, 32, -1, 16383, 16382},
        {0, 0, 0, 8191, 8191, 16382}, // a damaged track count divides by 1 as well
    };
    TestHost host;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.tracks << " tracks, volume " << c.volume << ", pan " << c.pan);
        OvWaveMultitrack engine(host);
        // The track count is set first because it enters the gains that the two setters below
        // compute; no Setup call follows to refresh them.
        engine.setNoOfTracks(c.tracks);
        engine.setTrackPlaybackVolume(3, c.volume);
        engine.setTrackPlaybackPan(3, c.pan);
        EXPECT_EQ(engine.TrackLeftAdjust(3), c.left);
        EXPECT_EQ(engine.TrackRightAdjust(3), c.right);
        EXPECT_EQ(engine.monoGain(3), c.mono);
        // The engine's stored gains and the free function must agree for the same inputs.
        EXPECT_EQ((TrackGains {c.left, c.right, c.mono}),
                  computeTrackGains(c.tracks, c.volume, c.pan, {}));
    }
}

TEST(Gains, ValuesBeyondSixteenBitsKeepThePreviousGain)
{
    // In the last check the left side would be 556 * 64 - 1 = 35583, above 32767, so it stays 11.
    // The right side becomes -1, and mono is built from the kept left and the new right: 11 - 1 =
    // 10.
    const TrackGains previous {11, 22, 33};
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(computeTrackGains(2, lowest, highest, previous), previous);
    // Both sides come to 1256 * 32 - 1 = 40191, too large for 16 bits, so both keep their previous
    // values.
    EXPECT_EQ(computeTrackGains(2, -1000, 0, previous), previous);
    // Only the side that overflows keeps its value.
    EXPECT_EQ(computeTrackGains(2, -300, -32, previous), (TrackGains {11, -1, 10}));
}

TEST(Gains, SetupRecomputesEveryTrackForTheCurrentTrackCount)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    EXPECT_EQ(engine.TrackLeftAdjust(1), 0) << "no gains before the first computation";
    EXPECT_EQ(engine.waveCodec, 0);
    engine.setNoOfTracks(2);
    engine.Setup();
    // The volume at creation is 56, so two tracks give 200 * 32 - 1 = 6399 with a divisor of 1.
    EXPECT_EQ(engine.TrackLeftAdjust(1), 6399);
    EXPECT_EQ(engine.TrackRightAdjust(2), 6399);
    EXPECT_EQ(engine.TrackLeftAdjust(3), 0) << "tracks past the count are left alone";
    EXPECT_EQ(engine.waveCodec, 1);
    engine.setTrackLeftAdjust(1, 123);
    EXPECT_EQ(engine.TrackLeftAdjust(1), 123);
    EXPECT_EQ(engine.monoGain(1), 12798) << "writing a gain has no side effects";
}

TEST(PlaybackEnables, FollowRecordAndPlaybackSettings)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.Setup();
    EXPECT_EQ(engine.playbackEnable(1), 0) << "tracks 1 and 2 record at creation";
    EXPECT_EQ(engine.playbackEnable(3), 0);

    // The playback setter refreshes the enable at once, unlike the record setter used below.
    engine.setTrackPlaybackSetting(3, -1);
    EXPECT_EQ(engine.playbackEnable(3), -1);

    // Choosing a track for recording silences it only at the next Setup or gain change.
    engine.setTrackRecordSetting(3, -1);
    EXPECT_EQ(engine.playbackEnable(3), -1);
    engine.setTrackPlaybackPan(3, 0);
    EXPECT_EQ(engine.playbackEnable(3), 0);

    engine.setTrackRecordSetting(3, 0);
    // Clearing the record setting does not bring playback back by itself; this call recomputes the
    // enable for track 3.
    engine.AdjustDllArrays(3);
    EXPECT_EQ(engine.playbackEnable(3), -1);
    engine.setTrackRecordSetting(64, -1);
    engine.setTrackPlaybackSetting(64, -1);
    EXPECT_EQ(engine.playbackEnable(64), 0);
}

TEST(RecordTrackChoice, LowestTwoSelectedTracksInOrder)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    EXPECT_EQ(engine.firstRecordTrack(), 1);
    EXPECT_EQ(engine.secondRecordTrack(), 2);
    EXPECT_EQ(engine.recordTrackCount(), 2);

    // Selection order does not matter, as {6, 3} gives 3 then 6, and a third selected track is
    // left out. A single track leaves the second at 0.
    const struct
    {
        std::vector<int> selected;
        int first, second, count;
    } cases[] = {
        {{6, 3}, 3, 6, 2},    {{7}, 7, 0, 1},
        {{2, 4, 8}, 2, 4, 2}, {{}, 0, 0, 1}, // nothing selected: the count stays as it was
        {{9}, 0, 0, 1}, // beyond NoOfTracks
    };
    for (const auto &c : cases) {
        // Clears all 64 settings, not just the first 8, because a case may select a track beyond
        // the current count.
        for (int t = 1; t <= 64; ++t) {
            engine.setTrackRecordSetting(t, 0);
        }
        engine.setTrackRecordSetting(1, -1); // makes the count 1 before each case
        engine.setTrackRecordSetting(1, 0);
        for (int t : c.selected) {
            engine.setTrackRecordSetting(t, -1);
        }
        EXPECT_EQ(engine.firstRecordTrack(), c.first);
        EXPECT_EQ(engine.secondRecordTrack(), c.second);
        EXPECT_EQ(engine.recordTrackCount(), c.count);
    }
    // Track 9 is still selected from the last case but lies beyond the 8 tracks in use, so it
    // cannot supply the first record track here.
    engine.setTrackRecordSetting(4, 1);
    EXPECT_EQ(engine.firstRecordTrack(), 0) << "only exactly -1 selects a track";
}

TEST(Properties, CreationDefaultsAndRulesOnWriting)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    EXPECT_TRUE(engine.Stopped());
    EXPECT_TRUE(engine.PlayDeviceFree());
    EXPECT_EQ(engine.NoOfTracks(), 8);
    EXPECT_EQ(engine.SampleRate(), 32000);
    EXPECT_EQ(engine.FrameSize(), 8);
    EXPECT_EQ(engine.WaveFileHeaderLength(), 3000);
    EXPECT_EQ(engine.RecordMode(), 2);
    EXPECT_EQ(engine.PlaybackMode(), 2);
    EXPECT_EQ(engine.WaveInDeviceId(), -1);
    EXPECT_EQ(engine.TimeSlice(), 2.0f);
    EXPECT_EQ(engine.NoOfBuffers(), 8);
    EXPECT_EQ(engine.BlockSize(), 2);
    EXPECT_EQ(engine.TrackPlaybackVolume(64), 56);
    EXPECT_EQ(engine.TrackPlaybackSetting(2), -1);
    EXPECT_EQ(engine.TrackPlaybackSetting(3), 0);

    // An unsupported rate is stored as 32000, and a block size outside 1 to 8 as 1, which is not
    // the creation default of 2.
    const struct
    {
        int32_t written, stored;
    } rates[] = {{11025, 11025}, {22050, 22050}, {44100, 44100},
                 {48000, 48000}, {96000, 32000}, {0, 32000}},
      blockSizes[] = {{0, 1}, {9, 1}, {-4, 1}, {1, 1}, {8, 8}, {3, 3}};
    for (const auto &r : rates) {
        engine.setSampleRate(r.written);
        EXPECT_EQ(engine.SampleRate(), r.stored) << r.written;
    }
    for (const auto &b : blockSizes) {
        engine.setBlockSize(b.written);
        EXPECT_EQ(engine.BlockSize(), b.stored) << b.written;
    }
    EXPECT_EQ(engine.StartFrame(), 1) << "0 reads as 1";
    engine.setStartFrame(0);
    EXPECT_EQ(engine.StartFrame(), 1);
    engine.setEndFrame(4410);
    EXPECT_EQ(engine.EndFrame(), 4410);
}

TEST(Properties, TrackNumbersOutsideTheTablesAreIgnored)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    // 0 and 65 lie directly outside the valid range, and the largest int is far beyond it.
    for (int t : {0, 65, -1, std::numeric_limits<int>::max()}) {
        engine.setTrackPlaybackVolume(t, 1);
        engine.setTrackRecordSetting(t, -1);
        engine.setTrackLeftAdjust(t, 5);
        // A real track would give the volume 56 from creation or the 1 just written, so 0 shows
        // that neither was read.
        EXPECT_EQ(engine.TrackPlaybackVolume(t), 0);
        EXPECT_EQ(engine.TrackRecordSetting(t), 0);
        EXPECT_EQ(engine.TrackLeftAdjust(t), 0);
    }
}
