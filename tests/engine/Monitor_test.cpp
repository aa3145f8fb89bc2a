// Input monitoring on a hand-driven virtual card whose input is a stereo tone: a record and an
// overdub with the record tracks' monitor on play the input through the output, on the side
// their pan says and at the level their fader says, at most one period late, while the tracks
// hold the input as they would without it.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using namespace recordtest;

constexpr double LeftHz = 440;
constexpr double RightHz = 1000;
constexpr int64_t Period = FramesPerBuffer / 4; // the hand-driven host's step

struct MonitorCase
{
    const char *name;
    bool overdub;
    int recordMode;
    int playbackMode;
    std::vector<int> tracks; // record tracks, each with its monitor on
    const char *duplex; // TAMRIX_VIRTUAL_DUPLEX
    const char *input; // TAMRIX_VIRTUAL_INPUT
    const char *remark; // the one remark the run makes, or null
};

void PrintTo(const MonitorCase &c, std::ostream *os)
{
    *os << c.name;
}

class Monitor : public testing::TestWithParam<MonitorCase>
{
protected:
    // What the output should hold at frame f of the input: each channel with its track's gains,
    // each product rounded toward minus infinity, saturated.
    std::vector<int16_t> expectedMonitor(int64_t frames) const
    {
        const MonitorCase &c = GetParam();
        const std::vector<int16_t> tones[] = {tone(LeftHz, frames), tone(RightHz, frames)};
        const int channels = c.recordMode == 2 ? 2 : 1;
        const int outChannels = c.playbackMode == 2 ? 2 : 1;
        std::vector<int16_t> out;
        for (int64_t f = 0; f < frames; ++f) {
            int64_t sides[2] = {0, 0};
            for (int ch = 0; ch < channels; ++ch) {
                const bool hasTrack = ch == 0 || int(c.tracks.size()) == 2;
                if (!hasTrack) {
                    continue;
                }
                const int t = c.tracks[size_t(ch)];
                const int64_t sample = tones[ch][size_t(f)];
                if (outChannels == 2) {
                    sides[0] += (sample * engine.TrackLeftAdjust(t)) >> 15;
                    sides[1] += (sample * engine.TrackRightAdjust(t)) >> 15;
                } else {
                    sides[0] += (sample * engine.monoGain(t)) >> 15;
                }
            }
            for (int side = 0; side < outChannels; ++side) {
                out.push_back(int16_t(std::clamp<int64_t>(sides[side], -32768, 32767)));
            }
        }
        return out;
    }

    bool run(int64_t frames)
    {
        host.onYield = [&] {
            if (host.advanced >= frames) {
                engine.runState().userStop();
            }
        };
        if (GetParam().overdub) {
            engine.runState().goAhead(RunKind::Overdub);
            return engine.EditWave();
        }
        engine.runState().goAhead(RunKind::Recording);
        return engine.RecordWave();
    }

    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    std::string played = folder.file("heard.wav");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_INPUT", GetParam().input},
                                {"TAMRIX_VIRTUAL_DUPLEX", GetParam().duplex},
                                {"TAMRIX_VIRTUAL_OUTPUT", played}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card, Period};
    OvWaveMultitrack engine {host, card.card.get()};
};

TEST_P(Monitor, TheInputIsHeardWithItsTracksFaderAndPanAndStoredAsWithout)
{
    const MonitorCase &c = GetParam();
    const int64_t frames = 6 * FramesPerBlock;
    runtest::Samples silence {Tracks, std::vector<int16_t>(size_t(frames * Tracks), 0)};
    runtest::writeRecording(path, Rate, silence, &engine);
    configure(engine, {}, c.recordMode);
    engine.setPlaybackMode(c.playbackMode);
    for (size_t i = 0; i < c.tracks.size(); ++i) {
        const int t = c.tracks[i];
        engine.setTrackRecordSetting(t, -1);
        engine.setTrackPlaybackVolume(t, 40 + 30 * int(i));
        engine.setTrackPlaybackPan(t, i == 0 ? -20 : 27);
        engine.setTrackMonitorSetting(
            t, i == 0 ? OvWaveMultitrack::TrackMonitorOn : OvWaveMultitrack::TrackMonitorAutomatic);
    }
    engine.Setup();

    ASSERT_TRUE(run(frames - 2 * FramesPerBlock));
    card.close();

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(host.remarks,
              c.remark ? std::vector<std::string> {c.remark} : std::vector<std::string> {});
    // The take as it would be without the monitor: the tone on the first record track.
    const bool tone = std::string(c.input) != "loopback";
    const runtest::Samples stored = readRecording(path).samples();
    const std::vector<int16_t> left = recordtest::tone(LeftHz, stored.frames());
    for (int64_t f = 1; tone && f <= FramesPerBlock; ++f) {
        ASSERT_EQ(stored.at(f, c.tracks[0]), left[size_t(f - 1)]) << "frame " << f;
    }
    const int outChannels = c.playbackMode == 2 ? 2 : 1;
    if (c.remark != nullptr) {
        // Unheard: a record run opened no output, an overdub played only its silent tracks.
        const std::vector<int16_t> heard = std::filesystem::exists(played)
            ? runtest::wavSamples(played, outChannels)
            : std::vector<int16_t> {};
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0; }));
        return;
    }
    const std::vector<int16_t> heard = runtest::wavSamples(played, outChannels);
    const int64_t compared = FramesPerBlock;
    ASSERT_GE(int64_t(heard.size()), (compared + Period) * outChannels);
    const std::vector<int16_t> expected = expectedMonitor(compared);
    // The output holds the monitor from some delay on; a record run's output begins with it.
    std::optional<int64_t> delay;
    for (int64_t d = 0; d <= Period && !delay; ++d) {
        const auto from = heard.begin() + d * outChannels;
        if (std::equal(expected.begin(), expected.end(), from)) {
            delay = d;
        }
    }
    ASSERT_TRUE(delay.has_value()) << "the input is not heard as its fader and pan say";
    EXPECT_LE(*delay, Period);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Monitor,
    testing::Values(
        MonitorCase {
            "RecordStereoIntoTwoTracks", false, 2, 2, {3, 6}, "full", "tone:440,1000", nullptr},
        MonitorCase {"RecordMonoHeardMono", false, 1, 1, {2}, "full", "tone:440,1000", nullptr},
        MonitorCase {
            "OverdubStereoIntoOneTrack", true, 2, 2, {5}, "full", "tone:440,1000", nullptr},
        MonitorCase {"OverdubMonoIntoStereo", true, 1, 2, {4}, "full", "tone:440,1000", nullptr},
        MonitorCase {"HalfDuplexRecordsUnheard",
                     false,
                     2,
                     2,
                     {3},
                     "half",
                     "tone:440,1000",
                     "Monitoring needs a full-duplex sound card: recording without it."},
        MonitorCase {"LoopbackWouldFeedBack",
                     true,
                     2,
                     2,
                     {3},
                     "full",
                     "loopback",
                     "The input hears the output itself, so monitoring it would feed back: it is "
                     "not monitored."}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
