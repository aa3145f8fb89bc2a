// The runs on the virtual sound card, in real time (the runs take one buffer a pass and must
// keep pace with the card): a recorded tone mixed down against a mix worked out here,
// an overdub that takes back what the other track plays, and the stop signals during a playback.

#include "CliTestSupport.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/MonitorSettings.h"
#include "settings/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;

// Sign changes per second: twice the frequency of a clean tone.
double crossingsPerSecond(const std::vector<int16_t> &samples)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    return crossings * double(Rate) / double(samples.size());
}

std::vector<int16_t> slice(const std::vector<int16_t> &samples, size_t first, size_t count)
{
    return {samples.begin() + std::ptrdiff_t(first),
            samples.begin() + std::ptrdiff_t(first + count)};
}

TEST_F(CliTest, ARecordedToneMixesDownAsWorkedOutHere)
{
    const std::string file = makeRecording("tone.ovw", 2, Rate);
    ok({"set", file, "--track", "1", "--volume", "0", "--pan", "-32", "--track", "2", "--volume",
        "100", "--pan", "16"});
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    EXPECT_EQ(ok({"record", file, "--seconds", "1"}), "Recording Stopped\n");

    const std::vector<int16_t> frames = readFrames(file);
    const size_t length = frames.size() / 2;
    ASSERT_GE(length, size_t(Rate)) << "record stops only after the seconds asked for";
    EXPECT_LT(length, size_t(Rate * 1.25));
    // Stereo input: the left channel on the first record track, the right on the second.
    EXPECT_NEAR(crossingsPerSecond(track(frames, 2, 1)), 880, 40);
    EXPECT_NEAR(crossingsPerSecond(track(frames, 2, 2)), 2000, 40);

    const std::vector<TrackMix> mixer {{true, gainsFor(0, -32, 2)}, {true, gainsFor(100, 16, 2)}};
    const std::string out = cli.path("out.pcm");
    for (const bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        ok({"set", file, "--playback-mode", stereo ? "stereo" : "mono"});
        const std::vector<int16_t> expected = referenceMix(frames, mixer, stereo);
        EXPECT_EQ(ok({"mixdown", file, out}), "Mixing Completed\n");
        EXPECT_EQ(readRaw(out), expected);

        // From a quarter second in to half a second: on the frames asked for, inside one pass.
        const size_t channels = stereo ? 2 : 1;
        const size_t first = Rate / 4;
        const size_t frameCount = Rate / 2 - first;
        ok({"mixdown", file, out, "--start", "0.25", "--stop", "0.5"});
        EXPECT_EQ(readRaw(out), slice(expected, first * channels, frameCount * channels));
    }
}

TEST_F(CliTest, OverdubTakesBackWhatTheOtherTrackPlays)
{
    // Track 1 holds a tone for half a second; track 2 is recorded from the card's loopback.
    std::vector<int16_t> frames(Rate, 0);
    for (size_t f = 0; f < size_t(Rate / 2); ++f) {
        frames[2 * f] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 500 * f / Rate)));
    }
    const std::string file = makeRecording("dub.ovw", 2, Rate, frames);
    ok({"set", file, "--track", "1", "--record", "off", "--track", "2", "--play", "off"});
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "loopback");
    EXPECT_EQ(ok({"overdub", file}), "Editing Stopped\n");

    const std::vector<int16_t> after = readFrames(file);
    ASSERT_EQ(after.size(), frames.size());
    EXPECT_EQ(track(after, 2, 1), track(frames, 2, 1));
    // The loopback hears the mix of track 1: its peak of 16000 at the gain of the default volume
    // and centre pan of a two-track recording, 6399 / 32768.
    const std::vector<int16_t> dubbed = track(after, 2, 2);
    const auto [low, high] = std::minmax_element(dubbed.begin(), dubbed.end());
    EXPECT_EQ(*high, 16000 * 6399 / 32768);
    EXPECT_EQ(*low, -16000 * 6399 / 32768 - 1);
}

// --monitor on: the card's tone comes back out of its output, each side from the track its pan
// sends there; on the card's loopback it would feed back, which is said once.
TEST_F(CliTest, MonitoringPlaysTheInputThroughTheOutput)
{
    const std::string file = makeRecording("heard.ovw", 2, Rate);
    ok({"set", file, "--track", "1", "--pan", "-32", "--track", "2", "--pan", "32"});
    const std::string played = cli.path("played.wav");
    cli.setEnv("TAMRIX_VIRTUAL_OUTPUT", played);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    EXPECT_EQ(ok({"record", file, "--seconds", "1", "--monitor", "on"}), "Recording Stopped\n");
    // The card's WAV: a 44-byte header, then stereo frames.
    const std::vector<int16_t> heard = readRaw(played);
    ASSERT_GT(heard.size(), size_t(Rate));
    std::vector<int16_t> sides[2];
    for (size_t i = 22; i + 1 < heard.size(); i += 2) {
        sides[0].push_back(heard[i]);
        sides[1].push_back(heard[i + 1]);
    }
    EXPECT_NEAR(crossingsPerSecond(sides[0]), 880, 40);
    EXPECT_NEAR(crossingsPerSecond(sides[1]), 2000, 40);

    std::filesystem::remove(played);
    EXPECT_EQ(ok({"record", file, "--seconds", "0.5", "--monitor", "off"}), "Recording Stopped\n");
    EXPECT_FALSE(std::filesystem::exists(played)) << "a take not monitored opens no output";

    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "loopback");
    const Result dub = cli.run({"overdub", file, "--monitor", "on"});
    EXPECT_EQ(dub.exitCode, 0) << dub.err;
    const std::string warning = "monitoring it would feed back";
    const size_t at = dub.err.find(warning);
    EXPECT_NE(at, std::string::npos) << dub.err;
    EXPECT_EQ(dub.err.find(warning, at + 1), std::string::npos) << dub.err;
}

// Without --monitor a take is heard as the window last set the recording's monitors (kept in the
// settings store under the recording's path); --monitor off hears none of them.
TEST_F(CliTest, MonitoringFollowsTheRecordingsStoredMonitorsUnlessTold)
{
    const std::string file = makeRecording("kept.ovw", 2, Rate);
    const std::string played = cli.path("played.wav");
    cli.setEnv("TAMRIX_VIRTUAL_OUTPUT", played);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    {
        SettingsStore store(
            QString::fromStdString((cli.dir() / "config" / "Tamrix" / "Tamrix.conf").string()));
        ASSERT_TRUE(saveTrackMonitors(store, QString::fromStdString(file),
                                      {OvWaveMultitrack::TrackMonitorAutomatic}));
    }
    EXPECT_EQ(ok({"record", file, "--seconds", "0.5"}), "Recording Stopped\n");
    ASSERT_TRUE(std::filesystem::exists(played)) << "the stored monitor is not heard";
    std::vector<int16_t> left;
    const std::vector<int16_t> heard = readRaw(played);
    for (size_t i = 22; i + 1 < heard.size(); i += 2) {
        left.push_back(heard[i]);
    }
    EXPECT_NEAR(crossingsPerSecond(left), 880, 40);

    std::filesystem::remove(played);
    EXPECT_EQ(ok({"record", file, "--seconds", "0.5", "--monitor", "off"}), "Recording Stopped\n");
    EXPECT_FALSE(std::filesystem::exists(played)) << "--monitor off is heard";
}

// --click on plays the metronome for that run alone, on the beats of the recording's tempo; the
// setting (off) holds for the next.
TEST_F(CliTest, TheClickOptionSwitchesTheMetronomeForOneRun)
{
    // Two seconds, two tracks.
    const std::string file = makeRecording("beat.ovw", 2, Rate, std::vector<int16_t>(4 * Rate));
    ok({"set", file, "--tempo", "120", "--beats", "4"});
    const std::string played = cli.path("played.wav");
    cli.setEnv("TAMRIX_VIRTUAL_OUTPUT", played);
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "8");
    const auto startsOfSound = [&] {
        // The card's WAV: a 44-byte header, then stereo frames; the left side is enough.
        const std::vector<int16_t> heard = readRaw(played);
        std::vector<size_t> starts;
        size_t silent = 64;
        for (size_t i = 22; i < heard.size(); i += 2) {
            if (heard[i] != 0 && silent >= 64) {
                starts.push_back((i - 22) / 2);
            }
            silent = heard[i] == 0 ? silent + 1 : 0;
        }
        return starts;
    };
    EXPECT_EQ(ok({"play", file, "--click", "on"}), "Playback Completed\n");
    // Beats every half second from the first frame, and none after the last.
    EXPECT_EQ(startsOfSound(), (std::vector<size_t> {0, Rate / 2, Rate, 3 * Rate / 2}));
    EXPECT_EQ(ok({"play", file}), "Playback Completed\n");
    EXPECT_TRUE(startsOfSound().empty());
}

// Ctrl-C, and SIGTERM and SIGHUP as `timeout`, `kill`, a service manager or a closed terminal
// send them: each is STOP, with the status line and exit code of a stopped run.
TEST_F(CliTest, StopSignalsEndAPlaybackCleanly)
{
    // Twenty seconds of silence, played in real time.
    const std::string file = makeRecording("long.ovw", 2, Rate, std::vector<int16_t>(40 * Rate));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string played = cli.path("played.wav");
        std::filesystem::remove(played);
        cli.setEnv("TAMRIX_VIRTUAL_OUTPUT", played);
        const auto play = cli.start({"play", file});
        // Playing once the card's output has taken sound into its file.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(std::filesystem::exists(played) && std::filesystem::file_size(played) > 4096)
               && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        play->sendSignal(signal);
        const auto interrupted = std::chrono::steady_clock::now();
        const Result result = play->wait(20s);
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, 5s);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "Playback Completed\n");
        EXPECT_EQ(result.err, "");
        // Stopped long before the end: far less than twenty seconds went out.
        EXPECT_LT(std::filesystem::file_size(played), size_t(4 * Rate * 5));
    }
}

} // namespace
} // namespace clitest
