// tamrix-cli on the private PulseAudio server: what `play` plays into the null sink, a
// concurrent `record` takes from its monitor, an overdub records one track from the monitor
// while another plays, and an overdub that monitors its input plays it into the null sink. Each
// prints how far the recorded or heard tone lies from the played one.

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

std::vector<int16_t> rawSamples(const std::string &path)
{
    std::vector<int16_t> samples(std::filesystem::file_size(path) / sizeof(int16_t));
    if (std::FILE *in = std::fopen(path.c_str(), "rb")) {
        samples.resize(std::fread(samples.data(), sizeof(int16_t), samples.size(), in));
        std::fclose(in);
    }
    return samples;
}

// A null sink of the test's own on the server while it lives: what a second client plays into it
// comes in from its monitor, apart from what the program plays. As the fixture's own sink, it is
// kept awake by a loopback into the drain: an idle null sink sleeps in blocks of seconds, and a
// stream that opens its monitor then gets nothing for so long that its device counts as gone.
class InputSink
{
public:
    static constexpr char Name[] = "tamrix_monitored_input";

    InputSink()
    {
        modules_.push_back(
            load(std::string("module-null-sink sink_name=") + Name + " rate=44100 channels=2"));
        modules_.push_back(load(std::string("module-loopback source=") + Name
                                + ".monitor sink=tamrix_drain latency_msec=60 "
                                  "source_dont_move=true sink_dont_move=true"));
    }
    ~InputSink()
    {
        for (auto module = modules_.rbegin(); module != modules_.rend(); ++module) {
            if (*module >= 0) {
                const std::string command = "pactl unload-module " + std::to_string(*module);
                [[maybe_unused]] const int rc = std::system(command.c_str());
            }
        }
    }
    bool loaded() const
    {
        return std::all_of(modules_.begin(), modules_.end(), [](int m) { return m >= 0; });
    }

private:
    // The module's index, or -1 when it could not be loaded.
    static int load(const std::string &arguments)
    {
        int module = -1;
        if (FILE *out = popen(("pactl load-module " + arguments).c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, out) != nullptr && line[0] >= '0' && line[0] <= '9') {
                module = std::atoi(line);
            }
            pclose(out);
        }
        return module;
    }

    std::vector<int> modules_;
};

// Where a component at `hz` first reaches `level` in the left channel of stereo `samples`,
// looked at 10 ms at a time every half millisecond; samples.size() / 2 when it never does.
size_t onsetOf(const std::vector<int16_t> &samples, double hz, double level)
{
    constexpr size_t Window = Rate / 100;
    const std::vector<int16_t> left = track(samples, 2, 1);
    for (size_t first = 0; first + Window <= left.size(); first += Rate / 2000) {
        if (sound::amplitudeAt(std::span(left.data() + first, Window), Rate, hz) >= level) {
            return first;
        }
    }
    return left.size();
}

// The input of the track an overdub records, played into a source by a second client, is heard
// in the null sink at the track's fader within the round trip calibrate measures through the
// server. The overdub plays a marker at a known frame of the other track: the take shows where
// the input came in against it, the capture where the monitor was heard against it (before or
// after it, told apart by pitch), and the difference is the monitor's own delay.
TEST_F(SoundCliTest, OverdubMonitorIsHeardWithinTheRoundTrip)
{
    const std::string calibrated = ok({"calibrate", "--rate", "44100"});
    const size_t at = calibrated.find("RoundTripFrames=");
    ASSERT_NE(at, std::string::npos) << calibrated;
    const int roundTrip = std::stoi(calibrated.substr(at + 16));

    constexpr double MarkerHz = 1000;
    constexpr size_t MarkerAt = Rate;
    std::vector<int16_t> frames(2 * 10 * Rate, 0);
    const std::vector<int16_t> marker = sound::sine(Rate / 20, Rate, MarkerHz, ToneAmplitude);
    for (size_t f = 0; f < marker.size(); ++f) {
        frames[2 * (MarkerAt + f)] = marker[f];
    }
    const std::string file = makeRecording("monitored.ovw", 2, Rate, frames);
    ok({"set", file, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> tone = sound::sine(2 * Rate, Rate, ToneHz, ToneAmplitude);
    // A moment of silence first, so that the tone's onset comes in while the take runs.
    std::vector<int16_t> input(2 * Rate / 2, 0);
    for (const int16_t sample : tone) {
        input.insert(input.end(), {sample, sample});
    }
    const std::string inputFile = cli.path("input.raw");
    {
        std::FILE *out = std::fopen(inputFile.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(input.data(), sizeof(int16_t), input.size(), out);
        std::fclose(out);
    }

    InputSink sink;
    ASSERT_TRUE(sink.loaded()) << "pactl could not load a null sink";
    {
        // Awake once its monitor delivers.
        sound::Capture awake(cli.path("awake.raw"), std::string(InputSink::Name) + ".monitor");
        ASSERT_TRUE(awake.waitForBytes(4 * 1024)) << "the input sink's monitor records nothing";
    }
    sound::Capture capture(cli.path("heard.raw"));
    ASSERT_TRUE(capture.spawned()) << "parecord could not be started";
    ASSERT_TRUE(capture.waitForBytes(4 * 1024)) << "parecord records nothing";
    cli.setEnv("PULSE_SOURCE", std::string(InputSink::Name) + ".monitor");
    const auto overdub = cli.start({"overdub", file, "--monitor", "on"});
    // The take runs once the overdub writes its first block into the recording.
    ASSERT_TRUE(sound::waitForWrite(file, 30s)) << "the overdub never recorded";
    sound::Child player({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100",
                         "--channels=2", std::string("--device=") + InputSink::Name},
                        inputFile, "");
    ASSERT_TRUE(player.spawned()) << "pacat could not be started";
    const Result result = overdub->wait(60s);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Editing Stopped", 0), 0u) << result.out;
    player.stop();
    capture.stop();

    const std::vector<int16_t> dubbed = track(readFrames(file), 2, 2);
    const size_t cameIn = sound::onset(dubbed, HeardThreshold);
    ASSERT_LT(cameIn, dubbed.size()) << "the input is not on the overdubbed track";
    ASSERT_GT(cameIn, size_t(Rate / 100)) << "the input's onset came before the take";
    const std::vector<int16_t> heard = rawSamples(cli.path("heard.raw"));
    const size_t markerHeard = onsetOf(heard, MarkerHz, HeardAmplitude / 2);
    const size_t toneHeard = onsetOf(heard, ToneHz, HeardAmplitude / 2);
    ASSERT_LT(markerHeard, heard.size() / 2) << "the marker was not heard";
    ASSERT_LT(toneHeard, heard.size() / 2) << "the monitored input was not heard";
    EXPECT_NEAR(loudestTone(track(heard, 2, 1)), HeardAmplitude, HeardAmplitude * 0.2)
        << "not heard at the track's fader";
    const double delay
        = double(toneHeard) - double(markerHeard) - (double(cameIn) - double(MarkerAt));
    std::printf("monitor: input heard %.1f ms after it came in; round trip %d frames (%.1f ms)\n",
                delay * 1000 / Rate, roundTrip, roundTrip * 1000.0 / Rate);
    EXPECT_GE(delay, -double(Rate) * 5 / 1000) << "heard before it came in";
    // Within the round trip, plus the output period the monitor waits for and the 5 ms the
    // onsets are told apart by. Not after the output ran dry: the server then lengthens its
    // buffer, and the monitor is heard that much later for the rest of the run.
    if (result.out.find("ran late") == std::string::npos) {
        EXPECT_LE(delay, roundTrip + double(Rate) * 10 / 1000) << "later than the round trip";
    }
}

} // namespace
} // namespace clitest
