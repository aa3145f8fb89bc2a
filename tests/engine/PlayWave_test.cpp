// Playback on the virtual sound card: what the card played, captured into a WAV file, against a
// mix worked out here from the recording's samples and the track gains.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

namespace {

using runtest::FailingWaveService;
using runtest::MixSettings;
using runtest::RunHost;
using runtest::Samples;
using runtest::VirtualCard;

constexpr int rate = 11025;
constexpr float timeSlice = 0.2f; // 2205 frames held
constexpr int buffers = 8;
constexpr int64_t framesPerBuffer = 2205 / buffers; // 275

int openDescriptors()
{
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator()));
}

// The frames a playback from `start` hears: every buffer that starts inside the recording (and,
// with positioning, before the stop position) plays whole, silence past the last frame.
int64_t framesHeard(int64_t frames, int64_t start, int64_t stop)
{
    int64_t heard = 0;
    for (int64_t f = start; f <= frames && (stop == 0 || f < stop); f += framesPerBuffer) {
        heard += framesPerBuffer;
    }
    return heard;
}

class Playback : public testing::Test
{
protected:
    void SetUp() override
    {
        card = std::make_unique<VirtualCard>(std::map<std::string, std::string> {
            {"TAMRIX_VIRTUAL_SPEED", "25"}, {"TAMRIX_VIRTUAL_OUTPUT", played}});
        service = std::make_unique<FailingWaveService>(*card->card);
        host.service = service.get();
        engine = std::make_unique<OvWaveMultitrack>(host, service.get());
    }

    // A recording of `tracks` tracks, with gains and choices that make every track count
    // differently: one track left out, pans across the field, volumes apart.
    void makeRecording(int tracks, int64_t frames, int mode, int blockSize)
    {
        OvWaveMultitrack &e = *engine;
        samples = runtest::randomSamples(tracks, frames, unsigned(frames + blockSize));
        runtest::writeRecording(scratch.file("take.ovw"), rate, samples, &e);
        e.setTimeSlice(timeSlice);
        e.setNoOfBuffers(buffers);
        e.setBlockSize(blockSize);
        e.setPlaybackMode(mode);
        for (int t = 1; t <= tracks; ++t) {
            e.setTrackPlaybackSetting(t, t == 2 ? 0 : -1);
            e.setTrackPlaybackVolume(t, 8 * t);
            e.setTrackPlaybackPan(t, -32 + 9 * t);
        }
    }

    bool play()
    {
        engine->Setup();
        engine->runState().goAhead(RunKind::Playback);
        descriptorsBefore = openDescriptors();
        return engine->PlayWave();
    }

    // The run released everything: the device, the headers, the data file.
    void expectReleased()
    {
        EXPECT_EQ(service->openOutputs(), 0);
        EXPECT_EQ(service->preparedHeaders(), 0);
        EXPECT_TRUE(engine->Stopped());
        EXPECT_TRUE(engine->PlayDeviceFree());
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
    }

    // What the card played, once it has let go of its file.
    std::vector<int16_t> heard()
    {
        card->close();
        return runtest::wavSamples(played, engine->PlaybackMode() == 2 ? 2 : 1);
    }

    ScratchFolder scratch;
    const std::string played = scratch.file("played.wav");
    std::unique_ptr<VirtualCard> card;
    std::unique_ptr<FailingWaveService> service;
    RunHost host;
    std::unique_ptr<OvWaveMultitrack> engine;
    Samples samples;
    int descriptorsBefore = 0;
};

struct PlayCase
{
    const char *name;
    int tracks;
    int64_t frames;
    int mode;
    int blockSize;
    int64_t start = 0; // 0: no positioning
    int64_t stop = 0;
};

class PlaybackMix : public Playback, public testing::WithParamInterface<PlayCase>
{
};

std::vector<PlayCase> playCases()
{
    std::vector<PlayCase> cases;
    // Every block size with 8 buffers, mono and stereo; the recording ends inside a buffer.
    static const char *names[2][8] = {
        {"Mono1", "Mono2", "Mono3", "Mono4", "Mono5", "Mono6", "Mono7", "Mono8"},
        {"Stereo1", "Stereo2", "Stereo3", "Stereo4", "Stereo5", "Stereo6", "Stereo7", "Stereo8"}};
    for (int mode = 1; mode <= 2; ++mode) {
        for (int blockSize = 1; blockSize <= 8; ++blockSize) {
            cases.push_back({names[mode - 1][blockSize - 1], 4, 3100, mode, blockSize});
        }
    }
    cases.push_back({"ShorterThanOneBuffer", 8, 100, 2, 8});
    cases.push_back({"ShorterThanOneBlock", 3, 700, 1, 4});
    cases.push_back({"StartAndStopStereo", 6, 4000, 2, 2, 501, 2400});
    cases.push_back({"StartAndStopMono", 2, 4000, 1, 4, 1000, 1100});
    cases.push_back({"StartNearTheEnd", 5, 4000, 2, 8, 3900, 4000});
    // A header's mode other than 1 or 2 plays as mono.
    cases.push_back({"ModeZeroPlaysMono", 4, 3100, 0, 2});
    cases.push_back({"ModeThreePlaysMono", 4, 3100, 3, 4});
    return cases;
}

TEST_P(PlaybackMix, PlaysTheMixOfTheChosenTracks)
{
    const PlayCase &c = GetParam();
    makeRecording(c.tracks, c.frames, c.mode, c.blockSize);
    if (c.start != 0) {
        engine->setPositioningOn(true);
        engine->ChangePosition(int32_t(c.start), int32_t(c.frames));
        engine->ChangePositionStop(int32_t(c.stop), int32_t(c.frames));
        ASSERT_EQ(engine->startPosition(), c.start);
    }

    EXPECT_TRUE(play());

    EXPECT_FALSE(engine->Interrupted());
    EXPECT_FALSE(engine->Playing());
    EXPECT_EQ(host.messages, std::vector<std::string>());
    expectReleased();
    const int64_t start = c.start != 0 ? c.start : 1;
    const auto expected = runtest::referenceMix(samples, MixSettings::of(*engine), start,
                                                framesHeard(c.frames, start, c.stop));
    const auto played = heard();
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackMix, testing::ValuesIn(playCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A card that holds what it was given for a while before it is heard, as a sound server does:
// the playback ends only once the last frame has been heard, so the card's output file, which
// gets each frame as it is heard, holds the whole mix.
struct HeldCase
{
    const char *name;
    int mode;
    int latency; // frames
};

void PrintTo(const HeldCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlaybackThroughHeldSound : public Playback, public testing::WithParamInterface<HeldCase>
{
protected:
    void SetUp() override
    {
        card = std::make_unique<VirtualCard>(std::map<std::string, std::string> {
            {"TAMRIX_VIRTUAL_SPEED", "25"},
            {"TAMRIX_VIRTUAL_OUTPUT", played},
            {"TAMRIX_VIRTUAL_LATENCY", std::to_string(GetParam().latency)}});
        service = std::make_unique<FailingWaveService>(*card->card);
        host.service = service.get();
        engine = std::make_unique<OvWaveMultitrack>(host, service.get());
    }
};

TEST_P(PlaybackThroughHeldSound, EndsOnceTheLastFrameIsHeard)
{
    const HeldCase &c = GetParam();
    makeRecording(4, 3100, c.mode, 2);

    EXPECT_TRUE(play());

    EXPECT_FALSE(engine->Interrupted());
    expectReleased();
    const auto expected
        = runtest::referenceMix(samples, MixSettings::of(*engine), 1, framesHeard(3100, 1, 0));
    const auto played = heard();
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(Latencies, PlaybackThroughHeldSound,
                         testing::Values(HeldCase {"StereoLessThanTheRing", 2, 2000},
                                         HeldCase {"MonoLessThanTheRing", 1, 2000},
                                         // More than the whole ring of buffers.
                                         HeldCase {"StereoLongerThanTheRing", 2, 5000}),
                         [](const auto &info) { return std::string(info.param.name); });

// On a service whose streams keep no clock, the card's position moves a buffer at a time as the
// card plays them, well behind the frames read ahead for it, and ends at the recording's end.
TEST_F(Playback, TheCardsPositionTrailsTheFramesReadAhead)
{
    makeRecording(2, 3100, 2, 2);
    int64_t previous = 1;
    int64_t mostBehind = 0;
    host.onYield = [&] {
        const int64_t card = engine->deviceFrame();
        EXPECT_GE(card, previous);
        // The last buffer holds silence past the end, which is not shown.
        EXPECT_TRUE((card - 1) % framesPerBuffer == 0 || card == 1 + 3100) << card;
        mostBehind = std::max(mostBehind, engine->currentFrame() - card);
        previous = card;
    };
    EXPECT_TRUE(play());
    EXPECT_GE(mostBehind, framesPerBuffer * (buffers - 1));
    EXPECT_EQ(engine->deviceFrame(), 1 + 3100);
}

TEST_F(Playback, EmptyRecordingEndsWithoutPlaying)
{
    makeRecording(4, 0, 2, 2);

    EXPECT_TRUE(play());

    EXPECT_FALSE(engine->Interrupted());
    EXPECT_EQ(service->calls("waveOutWrite"), 0);
    expectReleased();
}

TEST_F(Playback, StopPositionBeforeTheStartEndsWithoutPlaying)
{
    makeRecording(2, 4000, 2, 2);
    engine->setPositioningOn(true);
    engine->ChangePosition(600, 1000);
    engine->ChangePositionStop(500, 1000);

    EXPECT_TRUE(play());

    EXPECT_FALSE(engine->Interrupted());
    EXPECT_EQ(service->calls("waveOutWrite"), 0);
    expectReleased();
}

TEST_F(Playback, StopCutsTheQueuedBuffersOff)
{
    makeRecording(2, 40000, 2, 2);
    host.onYield = [&] {
        if (service->calls("waveOutWrite") == 12) {
            engine->runState().userStop();
        }
    };

    EXPECT_TRUE(play());

    EXPECT_FALSE(engine->Interrupted());
    EXPECT_EQ(service->calls("waveOutWrite"), 12);
    expectReleased();
    // What was heard is the start of the mix, cut off at a buffer's edge or inside one.
    const auto expected
        = runtest::referenceMix(samples, MixSettings::of(*engine), 1, 12 * framesPerBuffer);
    const auto played = heard();
    ASSERT_LE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
}

// Records what the meters were shown, per track.
class MeterLog : public ChannelMeterObserver
{
public:
    explicit MeterLog(int items)
        : values(size_t(items))
    {
    }
    int count() const override { return int(values.size()); }
    void setValue(int item, int value) override { values[size_t(item - 1)].push_back(value); }
    // The clip of a buffer comes with its value: kept as the number of that value.
    void showClip(int item) override
    {
        clips[item].push_back(int(values[size_t(item - 1)].size()) - 1);
    }
    std::vector<std::vector<int>> values;
    std::map<int, std::vector<int>> clips;
};

struct MeterCase
{
    const char *name;
    int mode;
    bool fastMeters;
};

class PlaybackMeters : public Playback, public testing::WithParamInterface<MeterCase>
{
};

TEST_P(PlaybackMeters, ShowEachBuffersPeakPerTrackThenZero)
{
    OvWaveMultitrack &e = *engine;
    const int tracks = 3;
    const int64_t frames = 5 * framesPerBuffer;
    samples = runtest::randomSamples(tracks, frames, 7);
    // Quiet buffers between loud ones, so a peak shown for the wrong buffer shows.
    for (int64_t f = 1; f <= frames; ++f) {
        for (int t = 1; t <= tracks; ++t) {
            int16_t &s = samples.data[size_t((f - 1) * tracks + t - 1)];
            s = int16_t(s / (((f - 1) / framesPerBuffer) * t + 1));
        }
    }
    // Track 1 clips in its first buffer, whatever the random samples hold there.
    for (int64_t f = 5; f <= 7; ++f) {
        samples.data[size_t((f - 1) * tracks)] = (f % 2 != 0) ? 32767 : -32768;
    }
    runtest::writeRecording(scratch.file("meters.ovw"), rate, samples, &e);
    e.setTimeSlice(timeSlice);
    e.setNoOfBuffers(buffers);
    e.setPlaybackMode(GetParam().mode);
    e.setFastMeters(GetParam().fastMeters);
    e.setTrackPlaybackSetting(2, 0);
    e.setTrackPlaybackSetting(3, -1);
    e.setPlaybackMeters(true);
    MeterLog meters(tracks);
    e.oChannelMeter = &meters;

    EXPECT_TRUE(play());

    for (int t = 1; t <= tracks; ++t) {
        // One value per buffer played: its peak after the track's fader; no peaks are taken in
        // mono, so it shows 0 throughout. A buffer clipped where three samples in a row are at
        // full scale.
        std::vector<int> expected;
        std::vector<int> clipped;
        for (int64_t b = 0; b < 5; ++b) {
            int peak = 0;
            int run = 0;
            bool clip = false;
            for (int64_t f = b * framesPerBuffer + 1;
                 GetParam().mode == 2 && t != 2 && f <= (b + 1) * framesPerBuffer; ++f) {
                const int level = std::min(std::abs(int(samples.at(f, t))), 32767);
                peak = std::max(peak, level);
                run = level == 32767 ? run + 1 : 0;
                clip = clip || run >= 3;
            }
            expected.push_back(peak * (256 - e.TrackPlaybackVolume(t)) / 256);
            if (clip) {
                clipped.push_back(int(b));
            }
        }
        expected.push_back(0); // the meters are reset at the end
        EXPECT_EQ(meters.values[size_t(t - 1)], expected) << "track " << t;
        EXPECT_EQ(meters.clips[t], clipped) << "track " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackMeters,
                         testing::Values(MeterCase {"StereoPeakPass", 2, false},
                                         MeterCase {"StereoSinglePass", 2, true},
                                         MeterCase {"MonoShowsNothing", 1, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Device failures: the message names the call, the run ends with everything released.
struct FailureCase
{
    const char *name;
    std::function<void(OvWaveMultitrack &, FailingWaveService &, VirtualCard &)> arrange;
    const char *message; // a regular expression for the whole message
};

class PlaybackFailure : public Playback, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(PlaybackFailure, IsReportedAndReleasesEverything)
{
    makeRecording(4, 20000, 2, 2);
    GetParam().arrange(*engine, *service, *card);

    EXPECT_FALSE(play());

    EXPECT_TRUE(engine->Interrupted());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(std::regex_match(host.messages[0], std::regex(GetParam().message)))
        << host.messages[0];
    expectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackFailure,
    testing::Values(FailureCase {"DeviceIdOutOfRange",
                                 [](OvWaveMultitrack &e, FailingWaveService &, VirtualCard &) {
                                     e.setWaveOutDeviceId(3);
                                 },
                                 "Error In waveOutOpen, rc=  2, MSG= device ID out of range, "
                                 "LastDllError= [0-9A-F]+, Source= \r\n"},
                    FailureCase {
                        "PrepareFails",
                        [](OvWaveMultitrack &, FailingWaveService &s, VirtualCard &) {
                            s.failCall("waveOutPrepareHeader", 3, MMSYSERR_NOMEM);
                        },
                        "Error In waveOutPrepareHeader, rc=  7, MSG= memory allocation error, "
                        "LastDllError= [0-9A-F]+, Source= \r\n"},
                    FailureCase {"DeviceVanishesMidRun",
                                 [](OvWaveMultitrack &, FailingWaveService &s, VirtualCard &card) {
                                     s.beforeCall("waveOutWrite", [&s, &card] {
                                         if (s.calls("waveOutWrite") == 10) {
                                             card.card->unplug();
                                         }
                                     });
                                 },
                                 "The sound device went away during playback \\(is the sound "
                                 "server still running\\?\\)\\.\n"
                                 "Error In waveOutWrite 2, rc=  6, MSG= no device driver present, "
                                 "LastDllError= [0-9A-F]+, Source= \r\n"},
                    // The close at the end fails once: reported, and the device is still closed and
                    // every buffer released.
                    FailureCase {"CloseFailsAtTheEnd",
                                 [](OvWaveMultitrack &, FailingWaveService &s, VirtualCard &) {
                                     s.failCall("waveOutClose", 1, WAVERR_STILLPLAYING);
                                 },
                                 "Error In waveOutClose, rc=  33, MSG= still something playing, "
                                 "LastDllError= [0-9A-F]+, Source= \r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackWithoutDevices, ReportsTheMissingDriver)
{
    ScratchFolder scratch;
    RunHost host;
    OvWaveMultitrack e(host, nullptr);
    runtest::writeRecording(scratch.file("take.ovw"), rate, runtest::randomSamples(2, 1000), &e);
    e.Setup();
    e.runState().goAhead(RunKind::Playback);

    EXPECT_FALSE(e.PlayWave());

    EXPECT_TRUE(e.Interrupted());
    EXPECT_TRUE(e.Stopped());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].substr(0, 64),
              "Error In waveOutOpen, rc=  6, MSG= no device driver present, Las");
}

TEST_F(Playback, RecordingThatCannotBeOpenedIsReported)
{
    engine->setRecordingFileName(scratch.file("gone.ovw"));

    EXPECT_FALSE(play());

    EXPECT_TRUE(engine->Interrupted());
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"Cannot open the recording " + scratch.file("gone.ovw")
                                        + " for playback: No such file or directory"});
    EXPECT_EQ(service->calls("waveOutOpen"), 0);
    expectReleased();
}

} // namespace
