// The record run on a hand-driven virtual card whose input is a stereo tone: where the sound lands,
// what the other tracks become, and how much of the take reaches the file.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

constexpr double LeftHz = 440;
constexpr double RightHz = 1000;

class RecordWaveTest : public testing::Test
{
protected:
    // Records until the card has moved `frames` frames on; the run sees Stop at its next test.
    bool recordFor(int64_t frames)
    {
        host.onYield = [&] {
            if (host.advanced >= frames) {
                engine.runState().userStop();
            }
        };
        engine.runState().goAhead(RunKind::Recording);
        return engine.RecordWave();
    }

    void newRecording()
    {
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(Tracks);
        engine.setSampleRate(Rate);
        ASSERT_TRUE(engine.CreateFile());
    }

    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    OvWaveMultitrack engine {host, card.card.get()};
};

// Which input channel each record track must hold: 0 left, 1 right.
struct ChannelCase
{
    const char *name;
    int recordMode;
    std::vector<int> tracks;
    std::map<int, int> channelOfTrack;
};

void PrintTo(const ChannelCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordChannels : public RecordWaveTest, public testing::WithParamInterface<ChannelCase>
{
};

TEST_P(RecordChannels, InputLandsInTheRecordTracksAndEveryOtherTrackIsSilent)
{
    const ChannelCase &c = GetParam();
    newRecording();
    const auto header = readRecording(path).header();
    configure(engine, {}, c.recordMode);
    for (int t : c.tracks) {
        engine.setTrackRecordSetting(t, -1);
    }

    ASSERT_TRUE(recordFor(FramesPerBuffer * 17 / 2));

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.Interrupted());
    EXPECT_TRUE(engine.Stopped());
    const RecordingFile file = readRecording(path);
    // Stop came with 8.5 buffers of the tone in; by the time the run saw it, the ninth was in
    // too: four whole blocks and the first buffer of the fifth.
    ASSERT_EQ(file.length(), SamplesStart + 4 * BlockBytes + FramesPerBuffer * Tracks * 2);
    EXPECT_EQ(file.header(), header); // nothing was pending, so the header stays
    const runtest::Samples samples = file.samples();
    const std::vector<int16_t> channels[]
        = {tone(LeftHz, samples.frames()), tone(RightHz, samples.frames())};
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const auto channel = c.channelOfTrack.find(t);
            const int16_t expected = channel == c.channelOfTrack.end()
                ? int16_t {0}
                : channels[channel->second][size_t(frame - 1)];
            ASSERT_EQ(samples.at(frame, t), expected) << "frame " << frame << ", track " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RecordChannels,
    testing::Values(ChannelCase {"StereoIntoTwoTracks", 2, {6, 3}, {{3, 0}, {6, 1}}},
                    ChannelCase {"StereoIntoOneTrackKeepsTheLeft", 2, {5}, {{5, 0}}},
                    // A mono input hears the left side; a second record track stays silent.
                    ChannelCase {"MonoIntoTheFirstTrack", 1, {2, 7}, {{2, 0}}},
                    // Any mode but stereo opens the device mono, and mono is what is stored.
                    ChannelCase {"UnknownModeRecordsMono", 0, {4}, {{4, 0}}}),
    [](const testing::TestParamInfo<ChannelCase> &info) { return info.param.name; });

// Stop inside a block: every buffer that came in is written, the block it left unfinished up to
// that buffer's last frame.
struct StopCase
{
    const char *name;
    int blockSize;
    int64_t buffersIn; // buffers the card has filled when Stop is pressed
};

void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecordStop : public RecordWaveTest, public testing::WithParamInterface<StopCase>
{
};

TEST_P(RecordStop, WritesEveryBufferThatCameInAsWholeFrames)
{
    const StopCase &c = GetParam();
    newRecording();
    const auto header = readRecording(path).header();
    configure(engine, {3});
    engine.setBlockSize(c.blockSize);
    engine.Setup();

    ASSERT_TRUE(recordFor(FramesPerBuffer * c.buffersIn + 1));

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.Interrupted());
    const RecordingFile file = readRecording(path);
    ASSERT_EQ(file.length(), SamplesStart + c.buffersIn * FramesPerBuffer * Tracks * 2);
    EXPECT_EQ(file.header(), header);
    const runtest::Samples samples = file.samples();
    const std::vector<int16_t> left = tone(LeftHz, samples.frames());
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        ASSERT_EQ(samples.at(frame, 3), left[size_t(frame - 1)]) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordStop,
    testing::Values(StopCase {"OneBufferIntoTheThirdBlock", 2, 5},
                    // One block holds the whole ring: nothing at all was written before.
                    StopCase {"ThreeBuffersOfTheFirstBlock", 4, 3},
                    StopCase {"TwoBuffersIntoTheSecondRound", 4, 6}),
    [](const testing::TestParamInfo<StopCase> &info) { return info.param.name; });

TEST_F(RecordWaveTest, FromTheStartPositionOnTheTakeReplacesEveryTrack)
{
    const runtest::Samples before = runtest::randomSamples(Tracks, 3000);
    runtest::writeRecording(path, Rate, before, &engine);
    engine.setPositioningOn(true);
    engine.ChangePosition(334, 1000); // 334 thousandths of 3000 frames
    const int64_t start = engine.startPosition();
    ASSERT_EQ(start, 1002);
    configure(engine, {8});

    ASSERT_TRUE(recordFor(FramesPerBuffer * 5 + 1));

    const runtest::Samples after = readRecording(path).samples();
    const int64_t end = start + 5 * FramesPerBuffer; // the five buffers in, past the former end
    ASSERT_EQ(after.frames(), end - 1);
    const std::vector<int16_t> left = tone(LeftHz, end - start);
    for (int64_t frame = 1; frame < end; ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const int16_t expected = frame < start ? before.at(frame, t)
                : t == 8                           ? left[size_t(frame - start)]
                                                   : int16_t {0};
            ASSERT_EQ(after.at(frame, t), expected) << "frame " << frame << ", track " << t;
        }
    }
}

// The position of the card is what it has recorded so far: never more than it has moved on, and
// behind the buffers the run has handed it; at the end, the whole take.
TEST_F(RecordWaveTest, TheCardsPositionIsWhatItHasRecorded)
{
    newRecording();
    configure(engine, {8});
    const int64_t take = FramesPerBuffer * 5 + 1;
    int64_t mostBehind = 0;
    host.onYield = [&] {
        EXPECT_LE(engine.deviceFrame(), 1 + host.advanced);
        mostBehind = std::max(mostBehind, engine.currentFrame() - engine.deviceFrame());
        if (host.advanced >= take) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Recording);
    ASSERT_TRUE(engine.RecordWave());
    EXPECT_GE(mostBehind, FramesPerBuffer * (Buffers - 1));
    EXPECT_EQ(engine.deviceFrame(), 1 + readRecording(path).samples().frames());
}

// The same run as the program makes it: the card keeps its own time (four times real time here)
// and the host sleeps on the wave service between the run's steps.
TEST(RecordWaveClockPaced, RecordsWholeBuffersOfTheTone)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    runtest::VirtualCard card(
        {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "4"}});
    runtest::RunHost host(card.card.get());
    OvWaveMultitrack engine(host, card.card.get());
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(Tracks);
    engine.setSampleRate(Rate);
    ASSERT_TRUE(engine.CreateFile());
    configure(engine, {4});
    host.onYield = [&] { // the count grows by one buffer's samples at each block written
        if (engine.TotalBytesWritten >= 3 * FramesPerBuffer * Tracks) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Recording);

    ASSERT_TRUE(engine.RecordWave());

    const RecordingFile file = readRecording(path);
    ASSERT_GE(file.length(), SamplesStart + 3 * BlockBytes);
    ASSERT_EQ((file.length() - SamplesStart) % (FramesPerBuffer * Tracks * 2), 0);
    const runtest::Samples samples = file.samples();
    // Every input buffer is queued before the start, so the first ring's worth cannot have lost
    // a frame however late the run was; later ones could, were the machine stalled.
    const int64_t exact = Buffers * FramesPerBuffer;
    const std::vector<int16_t> left = tone(LeftHz, exact);
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const int16_t sample = samples.at(frame, t);
            if (t != 4) {
                ASSERT_EQ(sample, 0) << "frame " << frame << ", track " << t;
            } else if (frame <= exact) {
                ASSERT_EQ(sample, left[size_t(frame - 1)]) << "frame " << frame;
            } else {
                ASSERT_LE(std::abs(sample), 16384) << "frame " << frame;
            }
        }
    }
}

TEST_F(RecordWaveTest, AFaderMovedDuringTheTakeReachesTheHeaderAtTheEnd)
{
    newRecording();
    configure(engine, {1});
    bool moved = false;
    host.onYield = [&] {
        if (!moved && host.advanced >= FramesPerBuffer) {
            engine.setTrackPlaybackVolume(5, 100);
            moved = !engine.UpdateWaveFileHeader(); // deferred while the run goes on
        }
        if (host.advanced >= 3 * FramesPerBuffer) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Recording);

    ASSERT_TRUE(engine.RecordWave());

    ASSERT_TRUE(moved);
    runtest::RunHost readerHost;
    OvWaveMultitrack reader(readerHost);
    reader.setRecordingFileName(path);
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.TrackPlaybackVolume(5), 100);
}

TEST_F(RecordWaveTest, WithoutARecordTrackNothingIsOpenedOrWritten)
{
    runtest::FailingWaveService service(*card.card);
    OvWaveMultitrack counted(host, &service);
    runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, 1500), &counted);
    const std::vector<uint8_t> original = readAll(path);
    configure(counted, {});
    ASSERT_EQ(counted.firstRecordTrack(), 0);

    counted.runState().goAhead(RunKind::Recording);
    EXPECT_FALSE(counted.RecordWave());

    EXPECT_EQ(host.messages, std::vector<std::string> {"No track is selected for recording."});
    EXPECT_TRUE(service.log.empty());
    EXPECT_TRUE(counted.Stopped());
    EXPECT_EQ(readAll(path), original);
}

} // namespace
