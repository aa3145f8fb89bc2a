// The overdub run on the clock-paced virtual card running four times faster than real time, the
// host sleeping on the wave service between the run's steps as the program's hosts do: the output
// must never run dry and the recorded track must be one unbroken take.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

constexpr double LeftHz = 440;
constexpr int RecordTrack = 3;

TEST(OverdubAtSpeed, AFastCardNeitherRunsDryNorLosesInput)
{
    ScratchFolder folder;
    const std::string path = folder.file("overdub.ovw");
    runtest::VirtualCard card(
        {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "4"}});
    DropoutCounter service(*card.card);
    runtest::RunHost host(&service);
    OvWaveMultitrack engine(host, &service);
    // Six seconds of sound, 1.5 s of the test's time.
    const runtest::Samples before = runtest::randomSamples(Tracks, 6 * Rate);
    runtest::writeRecording(path, Rate, before, &engine);
    const std::vector<uint8_t> original = readAll(path);
    for (int t = 1; t <= Tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    configure(engine, {RecordTrack});
    // Sixteen buffers of 50 ms, two to a block: a ring with 0.2 s of slack at this speed, enough
    // for the stalls of a busy machine, and soon used up by a run that falls behind.
    engine.setTimeSlice(0.8f);
    engine.setNoOfBuffers(16);
    engine.Setup();
    engine.runState().goAhead(RunKind::Overdub);

    ASSERT_TRUE(engine.EditWave());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_TRUE(service.counted);
    // The counts are taken once the output has played out its last buffer, so the silence
    // after it may count as the one stretch the output ran dry.
    EXPECT_LE(service.underruns, 1u);
    EXPECT_EQ(service.overruns, 0u);
    const std::vector<uint8_t> bytes = readAll(path);
    ASSERT_EQ(bytes.size(), original.size());
    const runtest::Samples after = RecordingFile {bytes}.samples();
    const int64_t framesPerBuffer = engine.bufferGeometry().framesPerBuffer;
    ASSERT_EQ(framesPerBuffer, 551);
    const std::vector<int16_t> left = tone(LeftHz, before.frames());
    int64_t taken = 0; // frames from 1 on that hold the take
    while (taken < after.frames() && after.at(taken + 1, RecordTrack) == left[size_t(taken)]) {
        ++taken;
    }
    // The run ends once the input of every buffer played is stored: the take covers the whole
    // recording.
    EXPECT_EQ(taken, before.frames());
    for (int64_t frame = 1; frame <= after.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            if (t != RecordTrack || frame > taken) {
                ASSERT_EQ(after.at(frame, t), before.at(frame, t))
                    << "frame " << frame << " (buffer " << (frame - 1) / framesPerBuffer + 1
                    << "), track " << t;
            }
        }
    }
}

} // namespace
