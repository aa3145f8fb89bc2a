// The record run on the clock-paced virtual card running four times faster than real time, the
// host sleeping on the wave service between the run's steps as the program's hosts do: a take of
// several seconds must reach the file without a frame lost.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

constexpr double LeftHz = 440;

TEST(RecordAtSpeed, ALongTakeOnAFastCardIsOneUnbrokenTone)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    runtest::VirtualCard card(
        {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "4"}});
    DropoutCounter service(*card.card);
    runtest::RunHost host(&service);
    OvWaveMultitrack engine(host, &service);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(Tracks);
    engine.setSampleRate(Rate);
    ASSERT_TRUE(engine.CreateFile());
    configure(engine, {4});
    // Sixteen buffers of 50 ms, one to a block: a block write after every buffer, 80 per second
    // of sound, and a ring that a run sleeping twice per buffer empties within two seconds. The
    // ring's 0.2 s of slack at this speed rides out the stalls of a busy machine.
    engine.setTimeSlice(0.8f);
    engine.setNoOfBuffers(16);
    engine.setBlockSize(1);
    engine.Setup();
    // About six seconds of sound at four times real time. Where the take ends does not matter:
    // the test asks only that what reached the file is whole.
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    host.onYield = [&] {
        if (std::chrono::steady_clock::now() >= stopAt) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Recording);

    ASSERT_TRUE(engine.RecordWave());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_TRUE(service.counted);
    EXPECT_EQ(service.overruns, 0u);
    const RecordingFile file = readRecording(path);
    const runtest::Samples samples = file.samples();
    const int64_t framesPerBuffer = engine.bufferGeometry().framesPerBuffer;
    ASSERT_EQ(framesPerBuffer, 551);
    ASSERT_EQ((file.length() - SamplesStart) % (framesPerBuffer * Tracks * 2), 0);
    // Well past the ring's sixteen buffers, where sound was lost before any other fault showed.
    ASSERT_GE(samples.frames(), 48 * framesPerBuffer);
    const std::vector<int16_t> left = tone(LeftHz, samples.frames());
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const int16_t expected = t == 4 ? left[size_t(frame - 1)] : int16_t {0};
            ASSERT_EQ(samples.at(frame, t), expected)
                << "frame " << frame << " (buffer " << (frame - 1) / framesPerBuffer + 1
                << "), track " << t;
        }
    }
}

} // namespace
