// What the window shows while a run plays: the position (progress bar, time label, the card's
// frame the waveform cursor follows) and the playback meters belong to the frame being heard,
// however much the read-ahead and the card's own latency hold, and at the end they show the end.
// The record tracks' meters, and a recording's position, follow the input as it comes in.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/ZBarMeter.h"
#include "engine/TimeText.h"

#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <cstdlib>

namespace {

using namespace shelltest;

constexpr int Rate = 44100;
// The default settings: 2 s of sound in 8 buffers.
constexpr int64_t FramesPerBuffer = Rate * 2 / 8;
constexpr int64_t Frames = FramesPerBuffer * 12;
// The card moves on 10 ms at each wait of the run: the tolerance the window is held to.
constexpr int64_t Step = Rate / 100;

// Track 1 of buffer k holds a level of its own, so a meter tells which buffer it shows.
int16_t levelOfBuffer(int64_t k)
{
    return static_cast<int16_t>(1000 * (k + 1));
}

// A hand-driven virtual card that moves on one step each time the run waits on it, after the
// test has looked at what the window shows.
class SteppedCard final : public VirtualWaveService
{
public:
    explicit SteppedCard(const VirtualConfig &config)
        : VirtualWaveService(config, VirtualDriver::Pacing::Manual)
    {
    }

    bool waitForCompletion(std::chrono::milliseconds) override
    {
        if (beforeStep) {
            beforeStep();
        }
        advance(Step);
        if (counting && counting()) {
            played += Step;
        }
        return true;
    }

    std::function<void()> beforeStep;
    std::function<bool()> counting;
    int64_t played = 0; // frames the card moved on with the run's output open
};

enum class Run { Playback, Overdub, Recording };

struct HeardCase
{
    const char *name;
    Run run;
    uint32_t latency; // frames between the card taking a frame and the listener hearing it
};

class WhatIsHeard : public WindowFixture, public testing::WithParamInterface<HeardCase>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        VirtualConfig config;
        config.input = VirtualConfig::Input::Tone;
        config.toneLeftHz = config.toneRightHz = 440;
        config.latencyFrames = GetParam().latency;
        card = std::make_unique<SteppedCard>(config);
        settings.save(SettingKeys::TimeSlice, QStringLiteral("2"));
        settings.save(SettingKeys::NoOfBuffers, QStringLiteral("8"));
        settings.save(SettingKeys::PlaybackMeters, QStringLiteral("True"));
    }

    QString makeRecording()
    {
        const QString path = file(QStringLiteral("Heard.ovw"));
        runtest::Samples samples {2, std::vector<int16_t>(size_t(Frames) * 2, 0)};
        for (int64_t frame = 0; frame < Frames; ++frame) {
            samples.data[size_t(frame) * 2] = levelOfBuffer(frame / FramesPerBuffer);
        }
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setTrackRecordSetting(1, 0);
        engine.setTrackRecordSetting(2, 0);
        runtest::writeRecording(path.toStdString(), Rate, samples, &engine);
        return path;
    }

    // Frames of the recording the listener has heard so far.
    int64_t heard() const
    {
        return std::clamp<int64_t>(card->played - GetParam().latency, 0, Frames);
    }

    static int64_t shownSeconds(const QString &text)
    {
        const QStringList parts = text.split(QLatin1Char(':'));
        return parts.size() == 2 ? parts[0].toInt() * 60 + parts[1].toInt() : -1;
    }

    std::unique_ptr<SteppedCard> card;
};

TEST_P(WhatIsHeard, TheWindowShowsTheFrameBeingHeard)
{
    load(card.get());
    browser.results.push_back(ScriptedFileBrowser::chosen(makeRecording()));
    tool("Open")->trigger();
    ASSERT_NE(window->CurrentRecording(), nullptr);
    if (GetParam().run == Run::Overdub) {
        click("chRecord", 2);
        click("RecordSelect");
    }
    auto *progress = control<QProgressBar>(QStringLiteral("Progress"));
    auto *label = control<QLabel>(QStringLiteral("lTimePosition"));
    auto *meter = control<ZBarMeter>("ChannelMeter", 1);
    card->counting = [this] { return !engine().PlayDeviceFree(); };
    int64_t mostApart = 0;
    int64_t checks = 0;
    card->beforeStep = [&] {
        if (engine().PlayDeviceFree() || engine().Stopped()) {
            return;
        }
        ++checks;
        const int64_t n = heard();
        mostApart = std::max(mostApart, std::abs(progress->value() - (1 + n)));
        mostApart = std::max(mostApart, std::abs(engine().deviceFrame() - (1 + n)));
        const double seconds = double(1 + n) / Rate;
        EXPECT_LE(std::abs(shownSeconds(label->text()) - seconds), 0.5 + 0.01) << n;
        // The level of the buffer the last frame heard lies in, after the track's fader; none
        // before anything is heard.
        const int fader = 256 - engine().TrackPlaybackVolume(1);
        const auto levelAt = [fader](int64_t frames) {
            return frames == 0 ? 0 : levelOfBuffer((frames - 1) / FramesPerBuffer) * fader / 256;
        };
        EXPECT_TRUE(meter->value() == levelAt(n)
                    || meter->value() == levelAt(std::max<int64_t>(n - Step, 0)))
            << "heard " << n << ", meter " << meter->value();
    };
    click("Play");
    card->beforeStep = nullptr;

    EXPECT_FALSE(engine().Interrupted());
    EXPECT_GE(checks, Frames / Step);
    EXPECT_LE(mostApart, Step);
    EXPECT_EQ(progress->value(), Frames);
    EXPECT_EQ(label->text(),
              QString::fromStdString(formatMinsSecs(std::lround(double(Frames + 1) / Rate))));
}

INSTANTIATE_TEST_SUITE_P(Latencies, WhatIsHeard,
                         testing::Values(HeardCase {"PlaybackWithoutLatency", Run::Playback, 0},
                                         HeardCase {"PlaybackTenMilliseconds", Run::Playback, 441},
                                         HeardCase {"PlaybackTenthOfASecond", Run::Playback, 4410},
                                         HeardCase {"OverdubTenthOfASecond", Run::Overdub, 4410}),
                         [](const auto &info) { return std::string(info.param.name); });

class InputAsItComes : public WhatIsHeard
{
};

TEST_P(InputAsItComes, TheRecordTracksMeterShowsTheInputAsItComesIn)
{
    // Without full duplex REC records, over track 1's sound as the user agrees.
    state.FullDuplex = GetParam().run == Run::Overdub;
    prompter.answers.push_back(MessageResult::Yes);
    load(card.get());
    browser.results.push_back(ScriptedFileBrowser::chosen(makeRecording()));
    tool("Open")->trigger();
    ASSERT_NE(window->CurrentRecording(), nullptr);
    click("chRecord", 2);
    click("RecordSelect");
    auto *meter = control<ZBarMeter>("ChannelMeter", 2);
    card->counting = [this] { return !engine().PlayDeviceFree(); };
    int64_t checks = 0;
    card->beforeStep = [&] {
        if (engine().PlayDeviceFree() || engine().Stopped() || card->played < 2 * Step) {
            return;
        }
        // Long before the first of the input's buffers is back.
        if (card->played >= FramesPerBuffer / 2) {
            click("Stopp");
            return;
        }
        ++checks;
        EXPECT_GT(meter->value(), 0) << "came in " << card->played;
        if (GetParam().run == Run::Recording) {
            EXPECT_LE(std::abs(engine().deviceFrame() - (1 + card->played)), Step)
                << engine().deviceFrame() << " for " << card->played;
        }
    };
    click("Play");
    card->beforeStep = nullptr;
    EXPECT_GT(checks, 0);
    EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(),
              GetParam().run == Run::Overdub ? QStringLiteral("Editing Stopped")
                                             : QStringLiteral("Recording Stopped"));
}

INSTANTIATE_TEST_SUITE_P(Runs, InputAsItComes,
                         testing::Values(HeardCase {"Recording", Run::Recording, 4410},
                                         HeardCase {"Overdub", Run::Overdub, 4410}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
