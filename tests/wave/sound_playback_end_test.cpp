// A playback through the private PulseAudio server is heard to its last frame: parecord records
// the null sink's monitor while PlayWave plays a recording through the default device, and what
// it captured must end with the end of the mixdown of the same recording, bit for bit. The
// server holds what the device took for a while before it is heard, so a playback that closes
// its stream once the last buffer has been taken loses that last stretch.
#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "sound_support.h"
#include "wave/portaudio/PortAudioWaveService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr int64_t Frames = 3 * Rate;
// How long the capture goes on after the end of the mix, so that anything heard late is in it.
constexpr int64_t AfterFrames = Rate / 2;
// The stereo frames of `samples` that are not silent, in their order.
std::vector<int16_t> soundingFrames(const std::vector<int16_t> &samples)
{
    std::vector<int16_t> sounding;
    sounding.reserve(samples.size());
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) {
            sounding.push_back(samples[i]);
            sounding.push_back(samples[i + 1]);
        }
    }
    return sounding;
}

TEST(PlaybackEnd, IsHeardToTheLastFrame)
{
    ASSERT_FALSE(sound::serverDir().empty())
        << "run this test as a client of the private server: scripts/pulse-fixture.sh run";
    ScratchFolder folder;
    PortAudioWaveService service;
    runtest::RunHost host(&service);
    OvWaveMultitrack engine(host, &service);
    const runtest::Samples samples = runtest::randomSamples(2, Frames, 5);
    runtest::writeRecording(folder.file("take.ovw"), Rate, samples, &engine);
    engine.setPlaybackMode(2);
    for (int t = 1; t <= 2; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    engine.Setup();
    engine.runState().goAhead(RunKind::Mixdown);
    ASSERT_TRUE(engine.MixWave(folder.file("mix.pcm")));
    const std::vector<int16_t> mix = runtest::rawSamples(folder.file("mix.pcm"));
    ASSERT_EQ(mix.size(), size_t(Frames * 2));

    sound::Capture capture(folder.file("captured.raw"));
    ASSERT_TRUE(capture.spawned()) << "parecord could not be started";
    // The monitor delivers silence all the time, so a growing file means the capture runs.
    ASSERT_TRUE(capture.waitForBytes(4 * 1024)) << "parecord records nothing";
    const uintmax_t before = capture.size();
    engine.runState().goAhead(RunKind::Playback);
    ASSERT_TRUE(engine.PlayWave());
    EXPECT_EQ(host.messages, std::vector<std::string>());
    EXPECT_FALSE(engine.Interrupted());
    ASSERT_TRUE(capture.waitForBytes(before + uintmax_t(Frames + AfterFrames) * 4))
        << "the capture stopped growing";
    capture.stop();

    // A busy machine can starve the stream for a moment: the server then plays silence, and an
    // underrun at the very start can cost the first few hundred frames. Neither is what this test
    // is about, so silent frames are left out of both sides (random samples hold one about once
    // in four billion) and the last second is compared: a playback closed while the server still
    // holds its end loses 80 ms or more of it.
    const std::vector<int16_t> heard
        = soundingFrames(runtest::rawSamples(folder.file("captured.raw")));
    const std::vector<int16_t> played = soundingFrames(mix);
    const size_t lastSecond = std::min<size_t>(played.size(), 2 * Rate);
    ASSERT_GE(heard.size(), lastSecond) << "nothing like the playback was captured";
    const auto [p, h] = std::ranges::mismatch(played.end() - lastSecond, played.end(),
                                              heard.end() - lastSecond, heard.end());
    EXPECT_EQ(p, played.end()) << "the last second heard is not the last second played: they "
                                  "differ from its frame "
                               << (p - (played.end() - lastSecond)) / 2 + 1 << " on";
}

} // namespace
