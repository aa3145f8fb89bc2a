// The output is mixed in the period that plays it: a fader moved between two periods of the
// hand-driven virtual card is in the next period's output and in none before, whatever the
// buffers read ahead hold; and the playback meter shows the track after its fader from the
// period the move is heard in.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

// Of the default settings: two seconds held in eight buffers.
constexpr float DefaultTimeSlice = 2.0f;
constexpr int DefaultBuffers = 8;
constexpr int64_t Period = 64; // frames the card plays at each yield of the run
constexpr int64_t Frames = 3 * Rate; // longer than all that is read ahead
constexpr int MovedTrack = 1;
constexpr int MovedVolume = 200; // from 0, full level
constexpr int MovedPan = 20;

struct LateMixCase
{
    const char *name;
    bool overdub;
    int playbackMode;
    int64_t moveAt; // frames played before the fader moves
};

void PrintTo(const LateMixCase &c, std::ostream *os)
{
    *os << c.name;
}

class LateMix : public testing::TestWithParam<LateMixCase>
{
protected:
    void SetUp() override
    {
        samples = runtest::randomSamples(Tracks, Frames);
        shape(samples);
        runtest::writeRecording(path, Rate, samples, &engine);
        configure(engine, {}, 2);
        engine.setTimeSlice(DefaultTimeSlice);
        engine.setNoOfBuffers(DefaultBuffers);
        engine.setPlaybackMode(GetParam().playbackMode);
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
            engine.setTrackPlaybackVolume(t, 16);
        }
        if (GetParam().overdub) {
            engine.setTrackRecordSetting(Tracks, -1);
        }
        engine.Setup();
    }

    virtual void shape(runtest::Samples &) { }

    // The mix the card plays with the engine's values as they are, the record track left out.
    std::vector<int16_t> mixNow() const
    {
        runtest::MixSettings mix = runtest::MixSettings::of(engine);
        if (GetParam().overdub) {
            mix.enables[Tracks - 1] = 0;
        }
        return runtest::referenceMix(samples, mix, 1, Frames);
    }

    void moveFader()
    {
        engine.setTrackPlaybackVolume(MovedTrack, MovedVolume);
        engine.setTrackPlaybackPan(MovedTrack, MovedPan);
    }

    bool run()
    {
        if (GetParam().overdub) {
            engine.runState().goAhead(RunKind::Overdub);
            return engine.EditWave();
        }
        engine.runState().goAhead(RunKind::Playback);
        return engine.PlayWave();
    }

    ScratchFolder folder;
    std::string path = folder.file("late.ovw");
    std::string played = folder.file("played.wav");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_OUTPUT", played}}, VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card, Period};
    OvWaveMultitrack engine {host, card.card.get()};
    runtest::Samples samples;
};

TEST_P(LateMix, AFaderMovedBetweenTwoPeriodsIsHeardFromTheNextOne)
{
    const LateMixCase &c = GetParam();
    const std::vector<int16_t> before = mixNow();
    const int16_t volume = int16_t(engine.TrackPlaybackVolume(MovedTrack));
    const int16_t pan = int16_t(engine.TrackPlaybackPan(MovedTrack));
    moveFader();
    const std::vector<int16_t> after = mixNow();
    engine.setTrackPlaybackVolume(MovedTrack, volume);
    engine.setTrackPlaybackPan(MovedTrack, pan);
    int64_t movedAt = -1;
    host.onYield = [&] {
        if (movedAt < 0 && host.advanced >= c.moveAt) {
            moveFader();
            movedAt = host.advanced;
        }
    };

    ASSERT_TRUE(run());
    card.close();

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_GE(movedAt, c.moveAt);
    ASSERT_EQ(movedAt % Period, 0) << "the fader moved inside a period";
    const int channels = c.playbackMode == 2 ? 2 : 1;
    const std::vector<int16_t> heard = runtest::wavSamples(played, channels);
    // An overdub leaves the last buffer unplayed; every run plays well past the move.
    const int64_t frames = std::min<int64_t>(int64_t(heard.size()) / channels, Frames);
    ASSERT_GT(frames, movedAt + Rate);
    int64_t firstWrong = -1;
    for (int64_t f = 0; f < frames && firstWrong < 0; ++f) {
        const std::vector<int16_t> &expected = f < movedAt ? before : after;
        for (int ch = 0; ch < channels; ++ch) {
            const size_t at = size_t(f * channels + ch);
            if (heard[at] != expected[at]) {
                firstWrong = f;
            }
        }
    }
    EXPECT_EQ(firstWrong, -1) << "the fader moved after frame " << movedAt;
}

INSTANTIATE_TEST_SUITE_P(Runs, LateMix,
                         testing::Values(LateMixCase {"PlaybackStereo", false, 2, 10 * Period},
                                         LateMixCase {"PlaybackMono", false, 1, 10 * Period},
                                         LateMixCase {"PlaybackStereoInTheSecondBuffer", false, 2,
                                                      Rate / 2},
                                         LateMixCase {"OverdubStereo", true, 2, 10 * Period},
                                         LateMixCase {"OverdubMono", true, 1, Rate / 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The moved track holds a steady level, so that each stretch's peak is that level times the
// fader: what the meter shows tells which fader it was measured after.
class MeterAfterFader : public LateMix
{
protected:
    static constexpr int16_t Level = 20000;

    void shape(runtest::Samples &s) override
    {
        for (int64_t f = 1; f <= s.frames(); ++f) {
            s.data[size_t((f - 1) * s.tracks + MovedTrack - 1)] = f % 2 ? Level : -Level;
        }
    }

    struct Shown
    {
        // The run shows what was heard every other period, and the frame heard is known from
        // the period's clock: a level is on the meter by three periods after it is played.
        static constexpr int64_t Within = 3 * Period;

        int64_t played; // frames the card had played when it was shown
        int value;
    };
    struct Log : ChannelMeterObserver
    {
        explicit Log(const HandDrivenHost &host)
            : host(host)
        {
        }
        int count() const override { return Tracks; }
        void setValue(int item, int value) override
        {
            if (item == MovedTrack) {
                shown.push_back({host.advanced, value});
            }
        }
        const HandDrivenHost &host;
        std::vector<Shown> shown;
    };
};

TEST_P(MeterAfterFader, TheMeterShowsTheMoveWhenItIsHeard)
{
    const LateMixCase &c = GetParam();
    engine.setTrackPlaybackVolume(MovedTrack, 0);
    engine.setPlaybackMeters(true);
    Log log(host);
    engine.oChannelMeter = &log;
    constexpr int Half = 128;
    int64_t movedAt = -1;
    host.onYield = [&] {
        if (movedAt < 0 && host.advanced >= c.moveAt) {
            engine.setTrackPlaybackVolume(MovedTrack, Half);
            movedAt = host.advanced;
        }
    };

    ASSERT_TRUE(run());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_GE(movedAt, c.moveAt);
    const int full = Level;
    const int half = Level * (256 - Half) / 256;
    int64_t heardMoved = -1;
    for (const Shown &shown : log.shown) {
        if (shown.value == 0) {
            continue; // the meters' reset at the end
        }
        if (shown.played <= movedAt) {
            EXPECT_EQ(shown.value, full) << "before the move, at " << shown.played;
        } else if (shown.played >= movedAt + Shown::Within) {
            EXPECT_EQ(shown.value, half) << "after the move, at " << shown.played;
        }
        if (heardMoved < 0 && shown.value == half) {
            heardMoved = shown.played;
        }
    }
    ASSERT_GE(heardMoved, 0) << "the meter never showed the move";
    EXPECT_LE(heardMoved, movedAt + Shown::Within);
}

INSTANTIATE_TEST_SUITE_P(Runs, MeterAfterFader,
                         testing::Values(LateMixCase {"Playback", false, 2, 10 * Period},
                                         LateMixCase {"PlaybackInTheSecondBuffer", false, 2,
                                                      Rate / 2},
                                         LateMixCase {"Overdub", true, 2, Rate / 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
