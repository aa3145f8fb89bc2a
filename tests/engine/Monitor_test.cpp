// Input monitoring on a hand-driven virtual card whose input is a stereo tone: a record and an
// overdub with the record tracks' monitor on play the input through the output, on the side
// their pan says and at the level their fader says, at most one period late, while the tracks
// hold the input as they would without it.

#include "RecordTestSupport.h"
#include "engine/runs/InputMeters.h"
#include "engine/runs/LiveMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// The record tracks, each at a fader and pan of its own and with the monitor setting given for
// its place among them; then Setup.
void recordInto(OvWaveMultitrack &engine, int recordMode, int playbackMode,
                const std::vector<int> &tracks, const std::function<int32_t(size_t)> &setting)
{
    configure(engine, {}, recordMode);
    engine.setPlaybackMode(playbackMode);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int t = tracks[i];
        engine.setTrackRecordSetting(t, -1);
        engine.setTrackPlaybackVolume(t, 40 + 30 * int(i));
        engine.setTrackPlaybackPan(t, i == 0 ? -20 : 27);
        engine.setTrackMonitorSetting(t, setting(i));
    }
    engine.Setup();
}

// What the output should hold at frame f of the input: each channel with its track's gains,
// each product rounded toward minus infinity, saturated. The input's channels go to `tracks` as
// a take stores them.
std::vector<int16_t> monitorOf(const OvWaveMultitrack &engine, int recordMode, int playbackMode,
                               const std::vector<int> &tracks, int64_t frames)
{
    const std::vector<int16_t> tones[] = {tone(LeftHz, frames), tone(RightHz, frames)};
    const int channels = recordMode == 2 ? 2 : 1;
    const int outChannels = playbackMode == 2 ? 2 : 1;
    std::vector<int16_t> out;
    for (int64_t f = 0; f < frames; ++f) {
        int64_t sides[2] = {0, 0};
        for (int ch = 0; ch < channels; ++ch) {
            const bool hasTrack = ch == 0 || int(tracks.size()) == 2;
            if (!hasTrack) {
                continue;
            }
            const int t = tracks[size_t(ch)];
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

// How many frames into `heard` the `expected` monitor begins, up to `latest`; none when it is
// not there.
std::optional<int64_t> monitorDelay(const std::vector<int16_t> &heard,
                                    const std::vector<int16_t> &expected, int outChannels,
                                    int64_t latest)
{
    for (int64_t d = 0; d <= latest; ++d) {
        if (int64_t(heard.size()) < (d * outChannels) + int64_t(expected.size())) {
            break;
        }
        if (std::equal(expected.begin(), expected.end(), heard.begin() + d * outChannels)) {
            return d;
        }
    }
    return std::nullopt;
}

// The hand-driven card of a case: its input, whether it is full duplex, and where what it
// plays goes.
template<typename Case> class MonitorCard : public testing::TestWithParam<Case>
{
protected:
    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    std::string played = folder.file("heard.wav");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_INPUT", this->GetParam().input},
                                {"TAMRIX_VIRTUAL_DUPLEX", this->GetParam().duplex},
                                {"TAMRIX_VIRTUAL_OUTPUT", played}},
                               VirtualDriver::Pacing::Manual};
};

class Monitor : public MonitorCard<MonitorCase>
{
protected:
    std::vector<int16_t> expectedMonitor(int64_t frames) const
    {
        const MonitorCase &c = GetParam();
        return monitorOf(engine, c.recordMode, c.playbackMode, c.tracks, frames);
    }

    // `during` is done at every yield of the run.
    bool run(int64_t frames, const std::function<void()> &during = {})
    {
        host.onYield = [&] {
            if (during) {
                during();
            }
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

    HandDrivenHost host {*card.card, Period};
    OvWaveMultitrack engine {host, card.card.get()};
};

TEST_P(Monitor, TheInputIsHeardWithItsTracksFaderAndPanAndStoredAsWithout)
{
    const MonitorCase &c = GetParam();
    const int64_t frames = 6 * FramesPerBlock;
    runtest::Samples silence {Tracks, std::vector<int16_t>(size_t(frames * Tracks), 0)};
    runtest::writeRecording(path, Rate, silence, &engine);
    recordInto(engine, c.recordMode, c.playbackMode, c.tracks, [](size_t i) {
        return i == 0 ? OvWaveMultitrack::TrackMonitorOn : OvWaveMultitrack::TrackMonitorAutomatic;
    });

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
    const std::optional<int64_t> delay = monitorDelay(heard, expected, outChannels, Period);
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

// An overdub that began with the monitors off hears the input from the moment one is turned on,
// at its track's fader and pan, and nothing of it before.
class MonitorTurnedOn : public Monitor
{
};

TEST_P(MonitorTurnedOn, DuringAnOverdubIsHeardFromThen)
{
    const MonitorCase &c = GetParam();
    const int64_t frames = 6 * FramesPerBlock;
    runtest::Samples silence {Tracks, std::vector<int16_t>(size_t(frames * Tracks), 0)};
    runtest::writeRecording(path, Rate, silence, &engine);
    recordInto(engine, c.recordMode, c.playbackMode, c.tracks,
               [](size_t) { return OvWaveMultitrack::TrackMonitorOff; });
    const int64_t turnAt = 2 * FramesPerBlock;
    int64_t turnedAt = -1;
    ASSERT_TRUE(run(frames - 2 * FramesPerBlock, [&] {
        if (turnedAt < 0 && host.advanced >= turnAt) {
            for (const int t : c.tracks) {
                engine.setTrackMonitorSetting(t, OvWaveMultitrack::TrackMonitorAutomatic);
            }
            turnedAt = host.advanced;
        }
    }));
    card.close();

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_TRUE(host.remarks.empty()) << host.remarks.front();
    const int outChannels = c.playbackMode == 2 ? 2 : 1;
    const std::vector<int16_t> heard = runtest::wavSamples(played, outChannels);
    ASSERT_GE(turnedAt, turnAt);
    const int64_t from = turnedAt + 2 * Period;
    const int64_t compared = FramesPerBuffer;
    ASSERT_GE(int64_t(heard.size()), (from + compared) * outChannels);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.begin() + turnedAt * outChannels, [](int16_t s) {
        return s == 0;
    })) << "heard before the monitor was on";
    // The output's frame k holds the input's frame k less the monitor's delay.
    const std::vector<int16_t> expected = expectedMonitor(from + compared);
    const std::vector<int16_t> after(heard.begin() + from * outChannels, heard.end());
    std::optional<int64_t> delay;
    for (int64_t d = 0; d <= Period && !delay; ++d) {
        if (std::equal(expected.begin() + (from - d) * outChannels,
                       expected.begin() + (from - d + compared) * outChannels, after.begin())) {
            delay = d;
        }
    }
    EXPECT_TRUE(delay.has_value()) << "the input is not heard as its fader and pan say";
}

INSTANTIATE_TEST_SUITE_P(
    Overdubs, MonitorTurnedOn,
    testing::Values(
        MonitorCase {"Stereo", true, 2, 2, {5}, "full", "tone:440,1000", nullptr},
        MonitorCase {"TwoTracksHeardMono", true, 2, 1, {3, 6}, "full", "tone:440,1000", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// While no run goes on, the input the window holds open for its meters is heard as the record
// track's monitor says: "on" always, "automatic" only while REC is armed; as a take would be
// heard, with the track's fader and pan and at most a period late. A half-duplex card and an
// input that hears the output are told once and not heard. The fader is heard as it moves.
struct IdleCase
{
    const char *name;
    int recordMode;
    int playbackMode;
    std::vector<int> tracks; // record tracks, each with the monitor setting below
    int32_t setting;
    bool armed;
    const char *duplex;
    const char *input;
    bool heard;
    const char *remark;
};

void PrintTo(const IdleCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdleMonitoring : public MonitorCard<IdleCase>
{
protected:
    struct NoMeters : ChannelMeterObserver
    {
        int count() const override { return Tracks; }
        void setValue(int, int) override { }
    };

    // The card moves on a period, and the window's service follows, `periods` times.
    void idle(InputMeters &input, int periods)
    {
        for (int i = 0; i < periods; ++i) {
            card.card->advance(size_t(Period));
            ASSERT_TRUE(input.service(GetParam().armed));
        }
    }

    runtest::RunHost host {card.card.get()};
    OvWaveMultitrack engine {host, card.card.get()};
    NoMeters meters;
};

TEST_P(IdleMonitoring, TheArmedInputIsHeardAsItsMonitorSays)
{
    const IdleCase &c = GetParam();
    runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, FramesPerBlock), &engine);
    recordInto(engine, c.recordMode, c.playbackMode, c.tracks, [&c](size_t) { return c.setting; });
    const int outChannels = c.playbackMode == 2 ? 2 : 1;
    const int64_t compared = 8 * Period;
    const std::vector<int16_t> before
        = monitorOf(engine, c.recordMode, c.playbackMode, c.tracks, 2 * compared);
    std::vector<int16_t> after;
    {
        InputMeters input(engine, meters);
        ASSERT_TRUE(input.open(-1, c.armed));
        EXPECT_EQ(input.isHeard(), c.heard);
        idle(input, int(compared / Period));
        // The fader of the first track moves: heard from the next period on.
        engine.setTrackPlaybackVolume(c.tracks[0], 150);
        input.valuesChanged(c.armed);
        after = monitorOf(engine, c.recordMode, c.playbackMode, c.tracks, 2 * compared);
        idle(input, int(compared / Period) + 2);
        input.close();
    }
    card.close();

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(host.remarks,
              c.remark ? std::vector<std::string> {c.remark} : std::vector<std::string> {});
    const std::vector<int16_t> heard = std::filesystem::exists(played)
        ? runtest::wavSamples(played, outChannels)
        : std::vector<int16_t> {};
    if (!c.heard) {
        EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0; }));
        return;
    }
    // The tone as the first fader was, then as it is after the move (the output's frames from
    // `compared` on): the monitor's delay is the same throughout.
    const std::vector<int16_t> firstHalf(before.begin(),
                                         before.begin() + (compared - Period) * outChannels);
    const std::optional<int64_t> delay = monitorDelay(heard, firstHalf, outChannels, Period);
    ASSERT_TRUE(delay.has_value()) << "the input is not heard as its fader and pan say";
    const std::vector<int16_t> secondHalf(after.begin() + compared * outChannels, after.end());
    ASSERT_GE(int64_t(heard.size()), (*delay + 2 * compared) * outChannels);
    const std::vector<int16_t> heardAfter(heard.begin() + (*delay + compared) * outChannels,
                                          heard.begin() + (*delay + 2 * compared) * outChannels);
    EXPECT_EQ(heardAfter, secondHalf) << "the fader's move is not heard from the next period";
}

constexpr int32_t Off = OvWaveMultitrack::TrackMonitorOff;
constexpr int32_t On = OvWaveMultitrack::TrackMonitorOn;
constexpr int32_t Automatic = OvWaveMultitrack::TrackMonitorAutomatic;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, IdleMonitoring,
    testing::Values(
        IdleCase {"AutomaticWhileArmed", 2, 2, {3, 6}, Automatic, true,  "full", "tone:440,1000", true,  nullptr},
        IdleCase {"AutomaticUnarmed",    2, 2, {3},    Automatic, false, "full", "tone:440,1000", false, nullptr},
        IdleCase {"OnUnarmedMono",       1, 1, {2},    On,        false, "full", "tone:440,1000", true,  nullptr},
        IdleCase {"OffWhileArmed",       2, 2, {3},    Off,       true,  "full", "tone:440,1000", false, nullptr},
        IdleCase {"HalfDuplex",          2, 2, {3},    On,        true,  "half", "tone:440,1000", false, monitorNeedsFullDuplex},
        IdleCase {"Loopback",            2, 2, {3},    On,        true,  "full", "loopback",      false, monitorWouldFeedBack}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

} // namespace
