// tamrix-cli on a private JACK server (jackd's dummy driver at 44100 Hz with loopback ports, see
// scripts/jack-fixture.sh): the check passes at the server's rate, play, record and overdub run
// through it, calibrate measures its loopback, an overdub after it lands in step, and a recording
// at another rate is converted, at its pitch and in step.

#include "CliTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace clitest {
namespace {

constexpr int ServerRate = 44100;

// The id `devices` gives the JACK device `device` in the section under `heading`; -2 when none is
// listed. PortAudio names a JACK device after the client that owns its ports: "system" for the
// dummy driver's, "loopback" for the loopback ports, which hear what is played into them.
int jackDeviceId(const std::string &listing, const std::string &heading, const std::string &device)
{
    std::istringstream lines(listing.substr(listing.find(heading)));
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line) && (line.starts_with("  ") || line.starts_with("* "))) {
        std::istringstream words(line.substr(2));
        int id = 0;
        std::string name;
        if (words >> id >> name && name == device) {
            return id;
        }
    }
    return -2;
}

class JackCliTest : public CliTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("TAMRIX_JACK_DIR"), nullptr)
            << "run this test as a client of the private server: scripts/jack-fixture.sh run";
        cli.setEnv("TAMRIX_AUDIO", std::nullopt); // the real devices, through PortAudio
        listing = ok({"devices"});
    }

    void useDevice(const std::string &device)
    {
        const int input = jackDeviceId(listing, "Input devices:", device);
        const int output = jackDeviceId(listing, "Output devices:", device);
        ASSERT_GE(input, 0) << "no JACK input device " << device << " listed:\n" << listing;
        ASSERT_GE(output, 0) << "no JACK output device " << device << " listed:\n" << listing;
        const std::filesystem::path folder = cli.dir() / "config" / "Tamrix";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Tamrix.conf")
            << "[SoundCard]\nWaveInDeviceId=" << input << "\nWaveOutDeviceId=" << output << '\n';
    }

    // Two tracks: a pattern no device produces on both, so what a run wrote over shows.
    std::string makePatternRecording(const std::string &name, int rate, size_t frames)
    {
        std::vector<int16_t> samples(2 * frames);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(1000 + i % 7);
        }
        return makeRecording(name, 2, rate, samples);
    }

    std::string listing;
};

TEST_F(JackCliTest, CheckPassesAtTheServersRate)
{
    for (const char *device : {"system", "loopback"}) {
        SCOPED_TRACE(device);
        useDevice(device);
        EXPECT_EQ(ok({"check"}).rfind("InputOK=true\nOutputOK=true\nFullDuplexOK=true\n", 0), 0u);
    }
}

TEST_F(JackCliTest, PlayRecordAndOverdubRunThroughTheServer)
{
    useDevice("system");
    const std::string played = makePatternRecording("played.ovw", ServerRate, ServerRate);
    const Result play = cli.run({"play", played});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    EXPECT_EQ(play.out, "Playback Completed\n");

    const std::string taken = makeRecording("taken.ovw", 2, ServerRate);
    const Result record = cli.run({"record", taken, "--seconds", "1"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    EXPECT_EQ(record.out, "Recording Stopped\n");
    // The dummy driver's inputs are silent: a second of silence, whole buffers of it.
    const std::vector<int16_t> recorded = readFrames(taken);
    EXPECT_GE(recorded.size(), size_t(2 * ServerRate));
    EXPECT_TRUE(std::ranges::all_of(recorded, [](int16_t s) { return s == 0; }));

    const std::string dubbed = makePatternRecording("dubbed.ovw", ServerRate, ServerRate);
    ok({"set", dubbed, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> before = readFrames(dubbed);
    const Result overdub = cli.run({"overdub", dubbed});
    ASSERT_EQ(overdub.exitCode, 0) << overdub.err;
    EXPECT_EQ(overdub.out.rfind("Editing Stopped", 0), 0u) << overdub.out;
    EXPECT_EQ(overdub.out.find("out of step"), std::string::npos) << overdub.out;
    const std::vector<int16_t> after = readFrames(dubbed);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(track(after, 2, 1), track(before, 2, 1)) << "the played track must stay as it was";
    const std::vector<int16_t> overdubbed = track(after, 2, 2);
    EXPECT_TRUE(std::ranges::all_of(overdubbed, [](int16_t s) { return s == 0; }))
        << "the record track holds what the silent input gave, from start to end";
}

// Through the loopback ports the overdub hears what it plays. The server reports latencies for
// its ports, which the stream clocks go by, but its loopback ports give the sound back sooner than
// those say: calibration finds what the clocks do not tell (below zero here), and an overdub after
// it puts every click of the played track on the record track where it was played. The bound is
// 5 ms: this server runs without realtime scheduling, on a machine that may be busy with other
// tests, and its frame-time estimate, which the clocks are read from, wavers when it runs late.
TEST_F(JackCliTest, TheLoopbackIsCalibratedAndTheOverdubLandsInStep)
{
    useDevice("loopback");
    const std::string out = ok({"calibrate", "--rate", "44100"});
    const size_t at = out.find("DelayFrames=");
    ASSERT_NE(at, std::string::npos) << out;
    const int delay = std::stoi(out.substr(at + 12));
    EXPECT_LT(std::abs(delay), ServerRate / 2) << out;
    EXPECT_NE(out.find("HostApi=JACK Audio Connection Kit\n"), std::string::npos) << out;

    // A click every 0.2 s on track 1, the last one 30 ms before the end; track 2 is recorded. The
    // loopback gives back silence between the clicks, and the clicks at the level of the mix.
    constexpr size_t Frames = 2 * ServerRate;
    std::vector<size_t> played;
    for (size_t frame = ServerRate / 10; frame < Frames - ServerRate / 10; frame += ServerRate / 5)
        played.push_back(frame);
    played.push_back(Frames - ServerRate * 30 / 1000);
    std::vector<int16_t> samples(2 * Frames, 0);
    for (size_t frame : played)
        samples[2 * frame] = 16000;
    const std::string dubbed = makeRecording("clicks.ovw", 2, ServerRate, samples);
    ok({"set", dubbed, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const Result overdub = cli.run({"overdub", dubbed});
    ASSERT_EQ(overdub.exitCode, 0) << overdub.err;
    EXPECT_EQ(overdub.out.find("out of step"), std::string::npos) << overdub.out;
    const std::vector<int16_t> overdubbed = track(readFrames(dubbed), 2, 2);
    std::vector<size_t> heard;
    for (size_t frame = 0; frame < overdubbed.size(); ++frame) {
        if (std::abs(overdubbed[frame]) >= 1000 && (heard.empty() || frame - heard.back() > 100))
            heard.push_back(frame);
    }
    ASSERT_EQ(heard.size(), played.size())
        << testing::PrintToString(heard) << " played " << testing::PrintToString(played);
    constexpr long MostError = ServerRate * 5 / 1000;
    long worst = 0;
    // The server carries the mix as floats; it comes back at the step it was played at.
    const int16_t level
        = referenceMix({16000, 0}, {{true, gainsFor(56, 0, 2)}, {false, {}}}, true).front();
    for (size_t i = 0; i < played.size(); ++i) {
        const long error = static_cast<long>(heard[i]) - static_cast<long>(played[i]);
        worst = std::max(worst, std::abs(error));
        EXPECT_LE(std::abs(error), MostError) << "click " << i;
        EXPECT_EQ(overdubbed[heard[i]], level) << "click " << i;
    }
    std::printf("jack loopback: calibrate found %d frames; worst click error %ld frames\n", delay,
                worst);
}

// A JACK server runs at its own rate only: a recording at another one is converted on its way to
// the server and back. Through the loopback an overdub hears what it plays: a tone comes back at
// its pitch and for its length, and after a calibration at the recording's rate (kept apart from
// the one at the server's own) every click lands where it was played, the converters' delays
// being in the stream clocks.
TEST_F(JackCliTest, ARecordingAtAnotherRateIsConvertedAndItsOverdubLandsInStep)
{
    useDevice("loopback");
    for (const int rate : {32000, 48000}) {
        SCOPED_TRACE(rate);
        const std::string calibrated = ok({"calibrate", "--rate", std::to_string(rate)});
        ASSERT_NE(calibrated.find("DelayFrames="), std::string::npos) << calibrated;

        // Track 1: a quiet tone for half a second, then a click every 0.2 s; track 2 is recorded.
        const size_t frames = 2 * rate;
        const size_t toneFrames = rate / 2;
        std::vector<int16_t> samples(2 * frames, 0);
        for (size_t f = 0; f < toneFrames; ++f)
            samples[2 * f]
                = static_cast<int16_t>(std::lrint(2000 * std::sin(2 * M_PI * 1000.0 * f / rate)));
        std::vector<size_t> played;
        for (size_t frame = rate * 7 / 10; frame < frames - rate / 10; frame += rate / 5) {
            samples[2 * frame] = 16000;
            played.push_back(frame);
        }
        const std::string file
            = makeRecording("converted" + std::to_string(rate) + ".ovw", 2, rate, samples);
        ok({"set", file, "--track", "1", "--play", "on", "--record", "off", "--track", "2",
            "--play", "off", "--record", "on"});
        const Result overdub = cli.run({"overdub", file});
        ASSERT_EQ(overdub.exitCode, 0) << overdub.err;
        EXPECT_EQ(overdub.out.find("out of step"), std::string::npos) << overdub.out;
        const std::vector<int16_t> after = readFrames(file);
        ASSERT_EQ(after.size(), samples.size()) << "the recording keeps its length";
        const std::vector<int16_t> heard = track(after, 2, 2);

        // The tone's pitch inside it, and where it ends.
        size_t toneEnd = 0;
        for (size_t f = 1; f < frames * 3 / 10; ++f) {
            if (std::abs(heard[f]) >= 300)
                toneEnd = f;
        }
        const double pitch = pitchOf(heard, rate, rate / 20, toneFrames - rate / 20);
        ASSERT_GT(pitch, 0) << "no tone came back";
        EXPECT_NEAR(pitch, 1000.0, 1.0) << "the tone came back at another speed";
        EXPECT_NEAR(double(toneEnd), double(toneFrames), rate * 5 / 1000.0)
            << "the tone came back for another length";

        std::vector<size_t> clicks;
        for (size_t f = rate * 6 / 10; f < heard.size(); ++f) {
            if (std::abs(heard[f]) >= 1000 && (clicks.empty() || f - clicks.back() > 100))
                clicks.push_back(f);
        }
        ASSERT_EQ(clicks.size(), played.size())
            << testing::PrintToString(clicks) << " played " << testing::PrintToString(played);
        long worst = 0;
        for (size_t i = 0; i < played.size(); ++i) {
            // The click, spread by the converters over neighbouring frames, at its loudest.
            size_t peak = clicks[i];
            for (size_t f = clicks[i]; f < clicks[i] + 8 && f < heard.size(); ++f)
                if (std::abs(heard[f]) > std::abs(heard[peak]))
                    peak = f;
            const long error = static_cast<long>(peak) - static_cast<long>(played[i]);
            worst = std::max(worst, std::abs(error));
            EXPECT_LE(std::abs(error), rate * 5 / 1000) << "click " << i;
        }
        std::printf("jack loopback, %d Hz on a %d Hz server: pitch %.3f Hz, worst click error %ld "
                    "frames\n",
                    rate, ServerRate, pitch, worst);
    }
}

} // namespace
} // namespace clitest
