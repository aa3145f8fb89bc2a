// The input meters on the virtual sound card: with REC armed and before PLAY, and during a take,
// the meters of the record tracks show what the input brings (left to the lower track), hold
// their peak and light their clip indicator; the other tracks' meters stay dark.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/ZBarMeter.h"
#include "wave/virtual/WavFile.h"

#include <QLabel>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

using namespace shelltest;

constexpr int rate = 22050;

// Four seconds of stereo sound, each side made by its own function of the frame.
QString writeInput(const QString &path, int16_t (*left)(int), int16_t (*right)(int))
{
    std::vector<int16_t> samples;
    for (int frame = 0; frame < 4 * rate; ++frame) {
        samples.push_back(left(frame));
        samples.push_back(right(frame));
    }
    std::string error;
    auto writer = WavWriter::create(path.toStdString(), 2, rate, 16, error);
    EXPECT_TRUE(writer.has_value()) << error;
    writer->append(samples.data(), samples.size() * sizeof(int16_t));
    EXPECT_TRUE(writer->finish());
    return path;
}

// Full scale, flat for 50 frames at each end: a converter driven past its range.
int16_t square(int frame)
{
    return (frame / 50) % 2 == 0 ? int16_t {32767} : int16_t {-32768};
}
int16_t quarterSine(int frame)
{
    return int16_t(std::lround(8192 * std::sin(2 * std::numbers::pi * 300 * frame / rate)));
}
// Loud but clean: a single sample touches full scale now and then.
int16_t spikes(int frame)
{
    return frame % 100 == 0 ? int16_t {32767} : int16_t {1000};
}
int16_t silence(int)
{
    return 0;
}

// What a record track's meter should show: its value after the sound settled, the bar held,
// whether it clipped.
struct Shown
{
    int lowest;
    int highest;
    int heldBar;
    bool clipped;
};

struct InputCase
{
    const char *name;
    // "tone" for the card's tone, otherwise the two sides of a file.
    int16_t (*left)(int);
    int16_t (*right)(int);
    Shown lower; // track 3: the left channel
    Shown upper; // track 6: the right channel
};

void PrintTo(const InputCase &c, std::ostream *out)
{
    *out << c.name;
}

// Track meters: 16 bars on a logarithmic scale; half scale tops out at bar 12, full scale at 16.
const InputCase inputCases[] = {
    {"tone", nullptr, nullptr, {15000, 16384, 12, false}, {15000, 16384, 12, false}},
    {"square", square, quarterSine, {32767, 32767, 16, true}, {7500, 8192, 8, false}},
    {"spikes", spikes, silence, {32767, 32767, 16, false}, {0, 0, 0, false}},
};

class InputMetersBase : public WindowFixture
{
protected:
    // The window on a card whose input is the tone (no sides given) or a file of the two sides,
    // with a recording of 8 tracks open. Without frames it holds no sound yet, so PLAY makes a
    // plain recording; with frames of noise on every track, all chosen for playback, an overdub.
    void start(int16_t (*left)(int), int16_t (*right)(int), int64_t frames = 0)
    {
        const std::string input = left == nullptr
            ? std::string("tone:440,1000")
            : "file:" + writeInput(file(QStringLiteral("input.wav")), left, right).toStdString();
        card = std::make_unique<runtest::VirtualCard>(
            std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_INPUT", input}});
        load(card->card.get());
        const QString path = file(QStringLiteral("take.ovw"));
        // A new recording chooses tracks 1 and 2 for recording; these tests choose their own.
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setTrackRecordSetting(1, 0);
        engine.setTrackRecordSetting(2, 0);
        for (int track = 1; track <= 8; ++track) {
            engine.setTrackPlaybackSetting(track, frames > 0 ? -1 : 0);
        }
        runtest::writeRecording(path.toStdString(), rate, runtest::randomSamples(8, frames),
                                &engine);
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }

    ZBarMeter *meter(int track) const { return control<ZBarMeter>("ChannelMeter", track); }

    bool shows(int track, const Shown &expected) const
    {
        const ZBarMeter *m = meter(track);
        return m->value() >= expected.lowest && m->value() <= expected.highest
            && m->heldBar() == expected.heldBar && m->isClipped() == expected.clipped;
    }

    // Waits, with the event loop running, until the meters of both tracks show what they should.
    bool settle(int lower, const Shown &lowerShown, int upper, const Shown &upperShown)
    {
        return QTest::qWaitFor([&] { return shows(lower, lowerShown) && shows(upper, upperShown); },
                               10000);
    }

    void expectDark(std::initializer_list<int> tracks)
    {
        for (const int track : tracks) {
            EXPECT_EQ(meter(track)->value(), 0) << "track " << track;
            EXPECT_EQ(meter(track)->heldBar(), 0) << "track " << track;
            EXPECT_FALSE(meter(track)->isClipped()) << "track " << track;
        }
    }

    std::unique_ptr<runtest::VirtualCard> card;
};

class InputMeters : public InputMetersBase, public ::testing::WithParamInterface<InputCase>
{
};

TEST_P(InputMeters, ArmedRecShowsTheInputOnTheRecordTracksBeforePlay)
{
    start(GetParam().left, GetParam().right);
    click("chRecord", 6);
    click("chRecord", 3);
    click("RecordSelect");

    EXPECT_TRUE(settle(3, GetParam().lower, 6, GetParam().upper))
        << "track 3 shows " << meter(3)->value() << " held at bar " << meter(3)->heldBar()
        << ", track 6 shows " << meter(6)->value() << " held at bar " << meter(6)->heldBar();
    expectDark({1, 2, 4, 5, 7, 8});
    EXPECT_TRUE(prompter.messages.empty());

    // Releasing REC gives the device back and clears the level; a clip stays until clicked.
    click("RecordSelect");
    EXPECT_EQ(meter(3)->value(), 0);
    EXPECT_EQ(meter(3)->isClipped(), GetParam().lower.clipped);
    click(meter(3));
    EXPECT_FALSE(meter(3)->isClipped());
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputMeters, ::testing::ValuesIn(inputCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The take itself, a plain recording and an overdub: the device the armed meters held is free for
// it, and its record track's meter shows the input, never what the file held on that track, while
// the other tracks show what they play.
struct TakeCase
{
    const char *name;
    int64_t frames; // of noise already recorded
};

class Takes : public InputMetersBase, public ::testing::WithParamInterface<TakeCase>
{
};

TEST_P(Takes, ShowTheInputOnTheRecordTrack)
{
    const Shown tone = inputCases[0].lower;
    start(nullptr, nullptr, GetParam().frames);
    click("PlaybackMeters"); // on
    click("chRecord", 3);
    click("RecordSelect");
    ASSERT_TRUE(settle(3, tone, 3, tone));
    int loudest = 0;
    int played = 0;
    int seen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window->runInProgress()) {
            loudest = std::max(loudest, meter(3)->value());
            played = std::max(played, meter(1)->value());
            seen += meter(3)->value() > 0 ? 1 : 0;
            if (seen == 20) {
                click("Stopp");
            }
        }
    });
    watch.start(5);
    click("Play");
    watch.stop();
    EXPECT_GE(seen, 20);
    EXPECT_EQ(prompter.messages, std::vector<QString> {});
    EXPECT_GE(loudest, tone.lowest);
    EXPECT_LE(loudest, tone.highest);
    EXPECT_EQ(played > tone.highest, GetParam().frames > 0) << "track 1 showed " << played;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Takes,
                         ::testing::Values(TakeCase {"Recording", 0},
                                           TakeCase {"Overdub", rate * 20}),
                         [](const auto &info) { return std::string(info.param.name); });

// The status panel says how long the disk lasts while REC is down, and stops when it comes up.
TEST_F(InputMetersBase, ArmedRecShowsTheDiskTimeLeft)
{
    start(nullptr, nullptr);
    auto *left = control<QLabel>(QStringLiteral("lRemainingTime"));
    EXPECT_FALSE(left->isVisible());
    click("chRecord", 3);
    click("RecordSelect");
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(left->text().startsWith(QStringLiteral("Disk space for ")))
        << left->text().toStdString();
    click("RecordSelect");
    EXPECT_FALSE(left->isVisible());
}

} // namespace
