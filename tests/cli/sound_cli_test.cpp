// tamrix-cli on the private PulseAudio server: what `play` plays into the null sink, a
// concurrent `record` takes from its monitor, and an overdub records one track from the monitor
// while another plays. Each prints how far the recorded tone lies from the played one.

#include "CliTestSupport.h"
#include "WaveFileHeader.h"
#include "sound_support.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr size_t LeadFrames = Rate / 4; // silence before the tone
constexpr size_t ToneFrames = Rate;
constexpr size_t TailFrames = Rate / 2;
constexpr double ToneHz = 440;
constexpr double ToneAmplitude = 12000;
// At the default volume and centre pan of a two-track recording each side gets
// 6399 / 32768 of a track: about 2300 here. Anything above this is the tone.
constexpr int HeardThreshold = 1000;

class SoundCliTest : public CliTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sound::serverDir().empty())
            << "run this test as a client of the private server: scripts/pulse-fixture.sh run";
        cli.setEnv("TAMRIX_AUDIO", std::nullopt); // the real devices, through PortAudio
    }

    // Two tracks: the tone on track 1 after a short silence, track 2 silent.
    std::string makeToneRecording(const std::string &name)
    {
        const std::vector<int16_t> tone = sound::sine(ToneFrames, Rate, ToneHz, ToneAmplitude);
        std::vector<int16_t> frames(2 * (LeadFrames + ToneFrames + TailFrames), 0);
        for (size_t f = 0; f < ToneFrames; ++f) {
            frames[2 * (LeadFrames + f)] = tone[f];
        }
        return makeRecording(name, 2, Rate, frames);
    }
};

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

TEST_F(SoundCliTest, RecordTakesWhatPlayPlaysIntoTheNullSink)
{
    const std::string played = makeToneRecording("played.ovw");
    const std::string taken = makeRecording("taken.ovw", 2, Rate);
    const auto recordStarted = std::chrono::steady_clock::now();
    const auto record = cli.start({"record", taken, "--seconds", "2"});
    // The recording is under way once its first block is in the file.
    const auto deadline = recordStarted + 20s;
    while (std::filesystem::file_size(taken) <= WaveFileHeader::Size
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(std::filesystem::file_size(taken), WaveFileHeader::Size) << "record never started";
    const auto playStarted = std::chrono::steady_clock::now();
    const Result play = cli.run({"play", played});
    EXPECT_EQ(play.exitCode, 0) << play.err;
    const Result recorded = record->wait(30s);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

    const std::vector<int16_t> left = track(readFrames(taken), 2, 1);
    ASSERT_GE(left.size(), size_t(2 * Rate));
    EXPECT_GT(sound::amplitudeAt(left, Rate, ToneHz), HeardThreshold);
    const size_t heardAt = sound::onset(left, HeardThreshold);
    ASSERT_LT(heardAt, left.size()) << "the tone is not in the recording";
    // Where the tone would lie if both commands started their devices the moment they began.
    const double expected = seconds(playStarted - recordStarted) + double(LeadFrames) / Rate;
    std::printf("record: tone heard at %.3f s of the recording; play started %.3f s after "
                "record; offset %.0f ms\n",
                double(heardAt) / Rate, seconds(playStarted - recordStarted),
                (double(heardAt) / Rate - expected) * 1000);
}

TEST_F(SoundCliTest, OverdubRecordsOneTrackWhileAnotherPlays)
{
    const std::string file = makeToneRecording("overdub.ovw");
    ok({"set", file, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> before = readFrames(file);
    const Result result = cli.run({"overdub", file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Editing Stopped\n");

    const std::vector<int16_t> after = readFrames(file);
    ASSERT_EQ(after.size(), before.size()) << "an overdub never changes the length";
    EXPECT_EQ(track(after, 2, 1), track(before, 2, 1)) << "the played track must stay as it was";
    const std::vector<int16_t> dubbed = track(after, 2, 2);
    EXPECT_GT(sound::amplitudeAt(dubbed, Rate, ToneHz), HeardThreshold);
    const size_t heardAt = sound::onset(dubbed, HeardThreshold);
    ASSERT_LT(heardAt, dubbed.size()) << "the tone is not on the overdubbed track";
    EXPECT_GE(heardAt, LeadFrames) << "heard before it was played";
    std::printf("overdub: tone played at frame %zu, recorded at frame %zu; offset %.1f ms\n",
                LeadFrames, heardAt, double(heardAt - LeadFrames) * 1000 / Rate);
}

} // namespace
} // namespace clitest
