// tamrix-cli on the private PulseAudio server: what `play` plays into the null sink, a
// concurrent `record` takes from its monitor, and an overdub records one track from the monitor
// while another plays. Each prints how far the recorded tone lies from the played one.

#include "CliTestSupport.h"
#include "engine/format/WaveFileHeader.h"
#include "sound_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <thread>

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;
constexpr double ToneHz = 440;
constexpr double ToneAmplitude = 12000;
// At the default volume and centre pan of a two-track recording each side gets 6399 / 32768 of
// a track, so the tone comes back at about 2343.
constexpr double HeardAmplitude = ToneAmplitude * 6399 / 32768;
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

    // Two tracks: the tone on track 1 between a silence before and after it, track 2 silent.
    std::string makeToneRecording(const std::string &name, size_t leadFrames, size_t toneFrames,
                                  size_t tailFrames)
    {
        const std::vector<int16_t> tone = sound::sine(toneFrames, Rate, ToneHz, ToneAmplitude);
        std::vector<int16_t> frames(2 * (leadFrames + toneFrames + tailFrames), 0);
        for (size_t f = 0; f < toneFrames; ++f) {
            frames[2 * (leadFrames + f)] = tone[f];
        }
        return makeRecording(name, 2, Rate, frames);
    }
};

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The loudest the tone gets in any tenth of a second.
double loudestTone(const std::vector<int16_t> &samples)
{
    double loudest = 0;
    for (size_t first = 0; first + Rate / 10 <= samples.size(); first += Rate / 10) {
        const std::span<const int16_t> piece(samples.data() + first, Rate / 10);
        loudest = std::max(loudest, sound::amplitudeAt(piece, Rate, ToneHz));
    }
    return loudest;
}

// Both commands open the sound server only after the wave service has looked at every device,
// which takes a second or two; the tone is long enough, and comes late enough in the played
// recording, to fall into the two seconds recorded whichever of the two gets going first.
TEST_F(SoundCliTest, RecordTakesWhatPlayPlaysIntoTheNullSink)
{
    constexpr double LeadSeconds = 1.0;
    const std::string played = makeToneRecording("played.ovw", Rate, 3 * Rate, Rate / 2);
    const std::string taken = makeRecording("taken.ovw", 2, Rate);
    const auto playLaunched = std::chrono::steady_clock::now();
    const auto play = cli.start({"play", played});
    std::this_thread::sleep_for(500ms);
    const auto record = cli.start({"record", taken, "--seconds", "2"});
    // The recording is under way once its first block is in the file.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::filesystem::file_size(taken) <= WaveFileHeader::Size
           && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    const auto recordLive = std::chrono::steady_clock::now();
    const Result recorded = record->wait(30s);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    EXPECT_EQ(recorded.out, "Recording Stopped\n");
    const Result playResult = play->wait(30s);
    EXPECT_EQ(playResult.exitCode, 0) << playResult.err;
    EXPECT_EQ(playResult.out, "Playback Completed\n");

    const std::vector<int16_t> left = track(readFrames(taken), 2, 1);
    ASSERT_GE(left.size(), size_t(2 * Rate));
    EXPECT_NEAR(loudestTone(left), HeardAmplitude, HeardAmplitude * 0.2);
    const size_t heardAt = sound::onset(left, HeardThreshold);
    if (heardAt > 0 && heardAt < left.size()) {
        // Against the moment play was launched, so this counts its start-up too.
        const double toneAt = seconds(recordLive - playLaunched) + double(heardAt) / Rate;
        std::printf("record: the tone reached the recording %.0f ms after play was launched "
                    "plus its %.1f s lead-in\n",
                    (toneAt - LeadSeconds) * 1000, LeadSeconds);
    } else {
        std::printf("record: the recording began inside the tone\n");
    }
}

TEST_F(SoundCliTest, OverdubRecordsOneTrackWhileAnotherPlays)
{
    constexpr size_t LeadFrames = Rate / 4;
    const std::string file = makeToneRecording("overdub.ovw", LeadFrames, Rate, Rate / 2);
    ok({"set", file, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> before = readFrames(file);
    const Result result = cli.run({"overdub", file});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A server that let the output run dry adds the counts to the result; the take stays in step.
    EXPECT_EQ(result.out.rfind("Editing Stopped", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("out of step"), std::string::npos) << result.out;

    const std::vector<int16_t> after = readFrames(file);
    ASSERT_EQ(after.size(), before.size()) << "an overdub never changes the length";
    EXPECT_EQ(track(after, 2, 1), track(before, 2, 1)) << "the played track must stay as it was";
    const std::vector<int16_t> dubbed = track(after, 2, 2);
    EXPECT_NEAR(loudestTone(dubbed), HeardAmplitude, HeardAmplitude * 0.2);
    const size_t heardAt = sound::onset(dubbed, HeardThreshold);
    ASSERT_LT(heardAt, dubbed.size()) << "the tone is not on the overdubbed track";
    EXPECT_GE(heardAt, LeadFrames) << "heard before it was played";
    EXPECT_LE(heardAt, LeadFrames + Rate * 5 / 1000) << "more than 5 ms after it was played";
    std::printf("overdub: tone played at frame %zu, recorded at frame %zu; offset %.1f ms\n",
                LeadFrames, heardAt, double(heardAt - LeadFrames) * 1000 / Rate);
}

// The null sink's monitor hears what is played into the sink: a loopback without a cable. The
// round trip through the server is the buffering of the two streams; the server's stream clocks
// account for it, so what is left to store is within the jitter of their stamps.
TEST_F(SoundCliTest, CalibrateFindsThePathThroughTheServer)
{
    const std::string out = ok({"calibrate", "--rate", "44100"});
    const auto value = [&](const std::string &name) {
        const size_t at = out.find(name + "=");
        EXPECT_NE(at, std::string::npos) << out;
        return at == std::string::npos ? 0 : std::stoi(out.substr(at + name.size() + 1));
    };
    const int roundTrip = value("RoundTripFrames");
    const int delay = value("DelayFrames");
    EXPECT_GT(roundTrip, 0) << out;
    EXPECT_LT(roundTrip, Rate) << out;
    EXPECT_LT(std::abs(delay), Rate / 100) << out;
    std::printf("calibrate: round trip %d frames (%.1f ms), %d frames the clocks do not tell\n",
                roundTrip, roundTrip * 1000.0 / Rate, delay);
}

// The capability record cuts names to 31 bytes; the listing shows the whole name, which is what
// tells two cards of one kind apart.
TEST_F(SoundCliTest, DevicesListsWholeDeviceNames)
{
    const Result result = cli.run({"devices"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("tamrix_null_sink_under_a_long_device_name"), std::string::npos)
        << result.out;
}

} // namespace
} // namespace clitest
