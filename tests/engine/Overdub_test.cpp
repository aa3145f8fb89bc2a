// The overdub run on a hand-driven virtual card whose input hears its own output after a known
// delay: what is played, what is recorded where (on the frames it was played, the delay taken
// out), and what must stay as it was.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

constexpr int64_t Latency = 300; // frames from the output to the loopback input

// Which mix channel each record track must hold: 0 left (or mono), 1 right.
struct OverdubCase
{
    const char *name;
    int playbackMode;
    int recordMode;
    std::vector<int> tracks;
    std::map<int, int> channelOfTrack;
};

void PrintTo(const OverdubCase &c, std::ostream *os)
{
    *os << c.name;
}

class OverdubTest : public testing::Test
{
protected:
    // Six whole blocks and part of a seventh, every track full of sound over the whole range.
    void makeRecording(int64_t frames)
    {
        before = runtest::randomSamples(Tracks, frames);
        runtest::writeRecording(path, Rate, before, &engine);
        original = readRecording(path);
    }

    // Every track plays; the record tracks must drop out of the mix.
    void configureOverdub(int playbackMode, int recordMode, const std::vector<int> &tracks)
    {
        engine.setPlaybackMode(playbackMode);
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
        }
        configure(engine, {}, recordMode);
        for (int t : tracks) {
            engine.setTrackRecordSetting(t, -1);
        }
        engine.Setup();
    }

    bool overdub()
    {
        engine.runState().goAhead(RunKind::Overdub);
        return engine.EditWave();
    }

    // The mix as the card played it, the record tracks left out.
    std::vector<int16_t> heardMix(int playbackMode, const std::vector<int> &recordTracks) const
    {
        runtest::MixSettings mix = runtest::MixSettings::of(engine);
        mix.mode = playbackMode;
        for (int t : recordTracks) {
            mix.enables[size_t(t - 1)] = 0;
        }
        return runtest::referenceMix(before, mix, 1, before.frames());
    }

    ScratchFolder folder;
    std::string path = folder.file("overdub.ovw");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_LATENCY", std::to_string(Latency)}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    OvWaveMultitrack engine {host, card.card.get()};
    runtest::Samples before;
    RecordingFile original;
};

class Overdub : public OverdubTest, public testing::WithParamInterface<OverdubCase>
{
};

TEST_P(Overdub, RecordTracksHoldTheDelayedMixAndNothingElseChanges)
{
    const OverdubCase &c = GetParam();
    makeRecording(6 * FramesPerBlock + 300);
    configureOverdub(c.playbackMode, c.recordMode, c.tracks);
    const std::vector<int16_t> mix = heardMix(c.playbackMode, c.tracks);
    const int mixChannels = c.playbackMode == 2 ? 2 : 1;
    // Input frame n (from 1) heard output frame n - Latency and goes back there.
    const auto expected = [&](int64_t frame, int channel) -> int16_t {
        return mix[size_t((frame - 1) * mixChannels + std::min(channel, mixChannels - 1))];
    };

    ASSERT_TRUE(overdub());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.Interrupted());
    EXPECT_FALSE(engine.Playing()); // the end of the recording ended it
    const RecordingFile after = readRecording(path);
    ASSERT_EQ(after.length(), original.length());
    EXPECT_EQ(after.header(), original.header());
    const runtest::Samples samples = after.samples();
    for (int64_t frame = 1; frame <= before.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            if (std::ranges::count(c.tracks, t) == 0) {
                ASSERT_EQ(samples.at(frame, t), before.at(frame, t))
                    << "frame " << frame << ", track " << t;
            }
        }
    }
    // The run ends once the input has come back past the last frame played: the record tracks
    // hold the mix up to the last frame, the part-filled last block included.
    for (int64_t frame = 1; frame <= before.frames(); ++frame) {
        for (int t : c.tracks) {
            ASSERT_EQ(samples.at(frame, t), expected(frame, c.channelOfTrack.at(t)))
                << "frame " << frame << ", track " << t;
        }
    }
    for (int t : c.tracks) {
        EXPECT_EQ(engine.TrackPlaybackSetting(t), -1) << "track " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Overdub,
    testing::Values(
        OverdubCase {"StereoOutStereoIn", 2, 2, {3, 6}, {{3, 0}, {6, 1}}},
        // A mono output is heard on both sides; its buffers are half the size of the input's.
        OverdubCase {"MonoOutStereoIn", 1, 2, {3, 6}, {{3, 0}, {6, 0}}},
        OverdubCase {"StereoOutMonoIn", 2, 1, {4}, {{4, 0}}}),
    [](const testing::TestParamInfo<OverdubCase> &info) { return info.param.name; });

// A ring and a recording of various sizes, the end found inside a block or at the stop position.
struct EndCase
{
    const char *name;
    int64_t frames;
    int buffers;
    int blockSize;
    int64_t stop = 0; // 0: no positioning
};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

class OverdubToTheEnd : public OverdubTest, public testing::WithParamInterface<EndCase>
{
};

TEST_P(OverdubToTheEnd, RecordsUpToTheLastFramePlayed)
{
    const EndCase &c = GetParam();
    makeRecording(c.frames);
    configureOverdub(2, 2, {3, 6});
    engine.setNoOfBuffers(c.buffers);
    engine.setBlockSize(c.blockSize);
    engine.Setup();
    if (c.stop != 0) {
        engine.setPositioningOn(true);
        engine.ChangePosition(1, int32_t(c.frames));
        engine.ChangePositionStop(int32_t(c.stop), int32_t(c.frames));
        ASSERT_EQ(engine.stopPosition(), c.stop);
    }
    const int64_t perBuffer = 2205 / c.buffers; // the frames the ring holds, shared out
    const std::vector<int16_t> mix = heardMix(2, {3, 6});
    // Every buffer that starts before the end plays whole; the input of each is stored, up to
    // the stop position, from which on the recording stays as it was.
    const int64_t end = c.stop != 0 ? c.stop : c.frames + 1;
    const int64_t played = std::min((end - 1 + perBuffer - 1) / perBuffer * perBuffer, end - 1);

    ASSERT_TRUE(overdub());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.Interrupted());
    EXPECT_EQ(engine.bufferGeometry().framesPerBuffer, perBuffer);
    const RecordingFile after = readRecording(path);
    ASSERT_EQ(after.length(), original.length());
    const runtest::Samples samples = after.samples();
    for (int64_t frame = 1; frame <= c.frames; ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const int channel = t == 3 ? 0 : t == 6 ? 1 : -1;
            const int16_t expected = channel < 0 || frame > played
                ? before.at(frame, t)
                : mix[size_t((frame - 1) * 2 + channel)];
            ASSERT_EQ(samples.at(frame, t), expected) << "frame " << frame << ", track " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, OverdubToTheEnd,
    testing::Values(
        // Fewer frames than the ring holds: every buffer is read before the first is played.
        EndCase {"ShorterThanTheRing", 2 * FramesPerBuffer + 50, 4, 2},
        EndCase {"LastBlockOneBufferOfFour", 3 * 4 * 275 + 275 + 10, 8, 4},
        EndCase {"OneBufferABlock", 20 * 275 + 60, 8, 1},
        EndCase {"AtTheStopPositionInsideABlock", 8 * FramesPerBlock, 4, 2,
                 3 * FramesPerBuffer + 7}),
    [](const testing::TestParamInfo<EndCase> &info) { return info.param.name; });

TEST_F(OverdubTest, TheLastPartBlockIsWrittenBackOnlyUpToTheFormerEnd)
{
    // One buffer a block and one in the ring: the last, partly filled block is played, recorded
    // and written before the end is seen.
    makeRecording(2 * 2205 + 700);
    configureOverdub(2, 2, {3, 6});
    engine.setNoOfBuffers(1);

    ASSERT_TRUE(overdub());

    const RecordingFile after = readRecording(path);
    ASSERT_EQ(after.length(), original.length());
    EXPECT_EQ(after.header(), original.header());
    const runtest::Samples samples = after.samples();
    bool lastBlockWritten = false;
    for (int64_t frame = 1; frame <= before.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            if (t != 3 && t != 6) {
                ASSERT_EQ(samples.at(frame, t), before.at(frame, t))
                    << "frame " << frame << ", track " << t;
            } else if (frame > 2 * 2205) {
                lastBlockWritten = lastBlockWritten || samples.at(frame, t) != before.at(frame, t);
            }
        }
    }
    EXPECT_TRUE(lastBlockWritten);
}

TEST_F(OverdubTest, StopInsideABlockWritesEveryBufferThatCameIn)
{
    makeRecording(6 * FramesPerBlock);
    configureOverdub(2, 2, {3, 6});
    const std::vector<int16_t> mix = heardMix(2, {3, 6});
    const auto heard = [&](int64_t frame, int channel) -> int16_t {
        return mix[size_t((frame - 1) * 2 + channel)];
    };
    // Five buffers are in: the third block has its first buffer and lacks its second.
    host.onYield = [&] {
        if (host.advanced > 5 * FramesPerBuffer) {
            engine.runState().userStop();
        }
    };

    ASSERT_TRUE(overdub());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.Interrupted());
    const RecordingFile after = readRecording(path);
    ASSERT_EQ(after.length(), original.length());
    const runtest::Samples samples = after.samples();
    int64_t overdubbed = 0; // frames from the start that hold the new sound
    while (overdubbed < before.frames() && samples.at(overdubbed + 1, 3) == heard(overdubbed + 1, 0)
           && samples.at(overdubbed + 1, 6) == heard(overdubbed + 1, 1)) {
        ++overdubbed;
    }
    // What came back before the stop, the delay taken out.
    EXPECT_GE(overdubbed, 5 * FramesPerBuffer - Latency);
    for (int64_t frame = 1; frame <= before.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            if (frame > overdubbed || (t != 3 && t != 6)) {
                ASSERT_EQ(samples.at(frame, t), before.at(frame, t))
                    << "frame " << frame << ", track " << t;
            }
        }
    }
}

TEST_F(OverdubTest, DevicesThatRanLateAreReportedAndTheTakeStaysInStep)
{
    makeRecording(8 * FramesPerBlock);
    configureOverdub(2, 2, {3, 6});
    const std::vector<int16_t> mix = heardMix(2, {3, 6});
    // Once, the machine stalls for a whole ring and more: the output runs dry and the input
    // loses sound.
    bool stalled = false;
    host.onYield = [&] {
        if (!stalled && host.advanced > 6 * FramesPerBuffer) {
            stalled = true;
            card.card->advance(size_t(Buffers + 2) * FramesPerBuffer);
        }
    };

    ASSERT_TRUE(overdub());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    const TakeReport &take = engine.LastTake();
    EXPECT_GE(take.underruns, 1u);
    EXPECT_GE(take.overruns, 1u);
    EXPECT_FALSE(take.outOfStep);
    ASSERT_FALSE(host.remarks.empty());
    EXPECT_NE(host.remarks.front().find("ran late"), std::string::npos) << host.remarks.front();
    // What came back is where it was played, before the stall and after it.
    const runtest::Samples samples = readRecording(path).samples();
    for (int64_t frame : {int64_t {100}, 5 * FramesPerBuffer, before.frames() - 10}) {
        EXPECT_EQ(samples.at(frame, 3), mix[size_t((frame - 1) * 2)]) << "frame " << frame;
    }
}

// A machine that keeps stalling makes the devices late again and again: the user hears of it
// once, and the take's report counts every time.
TEST_F(OverdubTest, DevicesLateAgainAndAgainAreRemarkedOnce)
{
    makeRecording(12 * FramesPerBlock);
    configureOverdub(2, 2, {3, 6});
    int stalls = 0;
    int64_t nextStall = 4 * FramesPerBuffer;
    host.onYield = [&] {
        if (stalls < 3 && host.advanced > nextStall) {
            ++stalls;
            nextStall = host.advanced + (Buffers + 4) * FramesPerBuffer;
            card.card->advance(size_t(Buffers + 2) * FramesPerBuffer);
        }
    };

    ASSERT_TRUE(overdub());

    EXPECT_EQ(stalls, 3);
    const TakeReport &take = engine.LastTake();
    EXPECT_GE(take.underruns, 3u);
    EXPECT_GE(take.overruns, 3u);
    EXPECT_EQ(std::ranges::count_if(host.remarks,
                                    [](const std::string &remark) {
                                        return remark.find("ran late") != std::string::npos;
                                    }),
              1);
}

TEST_F(OverdubTest, NothingToPlayEndsBeforeTheDevicesStart)
{
    runtest::FailingWaveService service(*card.card);
    OvWaveMultitrack counted(host, &service);
    before = runtest::randomSamples(Tracks, 3 * FramesPerBlock);
    runtest::writeRecording(path, Rate, before, &counted);
    original = readRecording(path);
    configure(counted, {3});
    counted.setPositioningOn(true);
    counted.ChangePosition(500, 1000);
    counted.ChangePositionStop(1, 1000); // the stop lies before the start

    counted.runState().goAhead(RunKind::Overdub);
    EXPECT_TRUE(counted.EditWave());

    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(counted.Interrupted());
    EXPECT_FALSE(counted.Playing());
    EXPECT_EQ(service.calls("waveInStart"), 0);
    EXPECT_EQ(service.calls("waveOutWrite"), 0);
    EXPECT_EQ(service.calls("waveInAddBuffer"), Buffers); // primed, never started
    EXPECT_EQ(service.openInputs() + service.openOutputs() + service.preparedHeaders(), 0);
    EXPECT_EQ(readRecording(path).bytes, original.bytes);
}

} // namespace
