// The metronome on the hand-driven virtual card. Its beats fall on the frames the tempo gives,
// counted from the recording's first frame: a click must begin on exactly the output frame that
// plays its beat's frame, through a count-in and a pre-roll, and never reach the take or a mix.
// A take with a count-in or a pre-roll writes from its start position on and nothing before it
// (nor, in an overdub, from its stop position on).

#include "RecordTestSupport.h"
#include "engine/runs/ClickTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace {

using recordtest::HandDrivenHost;
using recordtest::readRecording;

constexpr int Tracks = 4;
constexpr int RecordTrack = 4;
constexpr int64_t Period = 256; // frames the card moves at each yield
constexpr double Seconds = 4.0; // of the recording

enum class Run { Playback, Overdub, Record };

struct Beat
{
    std::optional<Tempo> tempo; // the recording's; the metronome beats at 120, 4 without one
    int rate;

    Tempo used() const { return tempo.value_or(OvWaveMultitrack::DefaultTempo); }
    // The recording's frame (from 1) of beat k, rounded to the nearest frame: worked out from
    // the tempo's definition, not from the engine's arithmetic.
    int64_t frame(int64_t k) const
    {
        return 1 + int64_t(std::floor(double(k) * 6000.0 * rate / used().hundredths + 0.5));
    }
    int64_t bars(int bars) const { return frame(bars * used().beatsPerBar) - frame(0); }
};

// The whole engine state a case runs with, and what it is called.
struct Take
{
    const char *name;
    Run run;
    Beat beat;
    int64_t start; // 0: positions off
    int64_t stop; // the stop position of an overdub with positions on
    int countInBars;
    double preRollSeconds;
    int preRollBars;
    bool halfDuplex = false;
};

void PrintTo(const Take &c, std::ostream *os)
{
    *os << c.name;
}

class ClickFixture : public testing::TestWithParam<Take>
{
protected:
    int64_t frames() const { return int64_t(Seconds * GetParam().beat.rate); }

    void prepare(const runtest::Samples &samples, const char *input)
    {
        const Take &c = GetParam();
        card.emplace(std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_OUTPUT", played},
                                                         {"TAMRIX_VIRTUAL_INPUT", input},
                                                         {"TAMRIX_VIRTUAL_DUPLEX", duplex}},
                     VirtualDriver::Pacing::Manual);
        host.emplace(*card->card, Period);
        engine.emplace(*host, card->card.get());
        runtest::writeRecording(path, c.beat.rate, samples, &*engine);
        before = readRecording(path);
        engine->setTimeSlice(0.2f);
        engine->setNoOfBuffers(4);
        engine->setBlockSize(2);
        engine->setWindowsFileBuffering(true);
        engine->setPlaybackMode(2);
        engine->setRecordMode(1);
        for (int t = 1; t <= Tracks; ++t) {
            engine->setTrackPlaybackSetting(t, -1);
            engine->setTrackRecordSetting(t, c.run != Run::Playback && t == RecordTrack ? -1 : 0);
        }
        engine->Setup();
        engine->setRecordingTempo(c.beat.tempo);
        engine->setClick({true, 50, c.countInBars, c.preRollSeconds, c.preRollBars});
        engine->setPositioningOn(c.start > 0);
        if (c.start > 0) {
            engine->ChangePosition(int32_t(c.start), int32_t(frames()));
            engine->ChangePositionStop(int32_t(c.stop > 0 ? c.stop : frames()), int32_t(frames()));
        }
    }

    // Records for `heard` frames of the card at most; a playback and an overdub end by
    // themselves at the end of the recording or the stop position.
    bool run(int64_t heard)
    {
        host->onYield = [&] {
            if (host->advanced >= heard) {
                engine->runState().userStop();
            }
        };
        switch (GetParam().run) {
        case Run::Playback:
            engine->runState().goAhead(RunKind::Playback);
            return engine->PlayWave();
        case Run::Overdub:
            engine->runState().goAhead(RunKind::Overdub);
            return engine->EditWave();
        case Run::Record:
            engine->runState().goAhead(RunKind::Recording);
            return engine->RecordWave();
        }
        return false;
    }

    int64_t startFrame() const { return GetParam().start > 0 ? GetParam().start : 1; }
    int64_t preRoll() const
    {
        const Take &c = GetParam();
        if (c.start == 0) {
            return 0;
        }
        const int64_t wanted = c.beat.tempo ? c.beat.bars(c.preRollBars)
                                            : std::llround(c.preRollSeconds * c.beat.rate);
        return std::min(wanted, c.start - 1);
    }
    int64_t countIn() const { return GetParam().beat.bars(GetParam().countInBars); }
    // The recording's frame the output's first frame plays, and the first a click may begin on.
    int64_t firstHeard() const
    {
        const int64_t lead = countIn() + preRoll();
        switch (GetParam().run) {
        case Run::Playback:
            return startFrame();
        case Run::Overdub:
            return startFrame() - lead;
        case Run::Record:
            // The record run's lead-in is whole input buffers, silent before the click's first.
            const int64_t perBuffer = engine->bufferGeometry().framesPerBuffer;
            return startFrame() - (lead + perBuffer - 1) / perBuffer * perBuffer;
        }
        return 1;
    }
    int64_t firstClicked() const
    {
        return GetParam().run == Run::Record ? startFrame() - countIn() - preRoll() : firstHeard();
    }

    ScratchFolder folder;
    std::string path = folder.file("click.ovw");
    std::string played = folder.file("heard.wav");
    std::optional<runtest::VirtualCard> card;
    std::optional<HandDrivenHost> host;
    std::optional<OvWaveMultitrack> engine;
    recordtest::RecordingFile before;
    std::string duplex = "full";
};

using Click = ClickFixture;

// A mono WAV file of the given samples, for the card's input to play.
void writeWav(const std::string &path, int rate, const std::vector<int16_t> &samples)
{
    const auto put = [](std::string &out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(char(value >> (8 * i)));
        }
    };
    const auto dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, uint32_t(rate), 4);
    put(out, uint32_t(rate) * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    put(out, dataBytes, 4);
    for (const int16_t sample : samples) {
        put(out, uint16_t(sample), 2);
    }
    std::ofstream(path, std::ios::binary) << out;
}

// Frames where a click begins: sound after a stretch of silence longer than a click's wave
// passes through zero (the stream's start counts as silence).
std::vector<int64_t> onsets(const std::vector<int16_t> &left, int64_t limit)
{
    constexpr int64_t Quiet = 64;
    std::vector<int64_t> found;
    int64_t silent = Quiet;
    for (int64_t j = 0; j < limit; ++j) {
        if (left[size_t(j)] == 0) {
            ++silent;
            continue;
        }
        if (silent >= Quiet) {
            found.push_back(j);
        }
        silent = 0;
    }
    return found;
}

TEST_P(Click, EveryBeatStartsOnItsFrameAndNoneIsRecordedOrMixed)
{
    const Take &c = GetParam();
    prepare(runtest::Samples {Tracks, std::vector<int16_t>(size_t(frames() * Tracks), 0)},
            "silence");

    ASSERT_TRUE(run(frames()));
    card->close();

    EXPECT_TRUE(host->messages.empty()) << host->messages.front();
    const std::vector<int16_t> stereo = runtest::wavSamples(played, 2);
    std::vector<int16_t> left;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        ASSERT_EQ(stereo[i], stereo[i + 1]) << "the click is not in the middle at frame " << i / 2;
        left.push_back(stereo[i]);
    }
    // What the recording holds ends at its last frame; an overdub leaves its last buffer
    // unplayed and a record run goes on until it is stopped.
    const int64_t first = firstHeard();
    const int64_t end = c.run == Run::Record ? int64_t(left.size())
                                             : std::min<int64_t>(left.size(), frames() + 1 - first);
    std::vector<int64_t> expected;
    std::set<int64_t> accents;
    const int beats = c.beat.used().beatsPerBar;
    for (int64_t k = -64; c.beat.frame(k) - first < end; ++k) {
        const int64_t at = c.beat.frame(k) - first;
        if (at >= 0 && c.beat.frame(k) >= firstClicked()) {
            expected.push_back(at);
            if ((k % beats + beats) % beats == 0) {
                accents.insert(at);
            }
        }
    }
    ASSERT_GE(expected.size(), 4u);
    // None in what the output played past the last frame (the last buffer's padding).
    EXPECT_EQ(onsets(left, int64_t(left.size())), expected);
    // The first beat of every bar is the louder.
    for (const int64_t at : expected) {
        for (const int64_t other : expected) {
            if (accents.count(at) != 0 && accents.count(other) == 0) {
                ASSERT_GT(left[size_t(at)], left[size_t(other)])
                    << "frames " << at << ", " << other;
            }
        }
    }

    // Nothing of it reached the recording (silent input into silent tracks), nor a mixdown.
    const std::vector<int16_t> stored = readRecording(path).samples().data;
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](int16_t s) { return s == 0; }));
    const std::string mixed = folder.file("mix.raw");
    runtest::RunHost mixHost;
    OvWaveMultitrack mixer(mixHost);
    mixer.setRecordingFileName(path);
    ASSERT_TRUE(mixer.LoadWaveFileHeader());
    for (int t = 1; t <= Tracks; ++t) {
        mixer.setTrackPlaybackSetting(t, -1);
    }
    mixer.Setup();
    mixer.setRecordingTempo(c.beat.tempo);
    mixer.setClick(engine->Click());
    mixer.runState().goAhead(RunKind::Mixdown);
    ASSERT_TRUE(mixer.MixWave(mixed));
    const std::vector<uint8_t> mix = readAll(mixed);
    ASSERT_FALSE(mix.empty());
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Click,
    testing::Values(
        Take {"PlaybackAt44100", Run::Playback, {Tempo {12000, 4}, 44100}, 0, 0, 1, 0, 0},
        Take {"PlaybackAt48000FromInsideABar",
              Run::Playback,
              {Tempo {9050, 3}, 48000},
              70001,
              0,
              1,
              0,
              0},
        Take {"OverdubCountsInTwoBars", Run::Overdub, {Tempo {14000, 4}, 44100}, 0, 0, 2, 0, 0},
        Take {"OverdubFromInsideABarWithABarOfPreRoll",
              Run::Overdub,
              {Tempo {12000, 4}, 48000},
              100003,
              0,
              1,
              0,
              1},
        Take {"RecordCountsInOneBarOfSeven", Run::Record, {Tempo {17525, 7}, 48000}, 0, 0, 1, 0, 0},
        Take {"RecordWithoutATempoFromInsideABar",
              Run::Record,
              {std::nullopt, 44100},
              30000,
              0,
              1,
              0.5,
              0}),
    [](const auto &info) { return std::string(info.param.name); });

// A take with a count-in or a pre-roll over a recording of known sound: the frames before the
// start position, and from an overdub's stop position on, are as they were, byte for byte; the
// record track from the start position on holds the input, and an overdub's other tracks are
// untouched.
using Punch = ClickFixture;

TEST_P(Punch, WritesFromTheStartPositionOnlyAndNothingOutsideItChanges)
{
    const Take &c = GetParam();
    // The input: sound no recording frame holds by chance.
    const std::vector<int16_t> input = runtest::randomSamples(1, 4 * frames(), 7).data;
    const std::string inputFile = folder.file("input.wav");
    writeWav(inputFile, c.beat.rate, input);
    duplex = c.halfDuplex ? "half" : "full";
    prepare(runtest::randomSamples(Tracks, frames()), ("file:" + inputFile).c_str());

    ASSERT_TRUE(run(c.run == Run::Record ? countIn() + preRoll() + 2 * c.beat.rate : frames() * 2));
    card->close();

    EXPECT_TRUE(host->messages.empty()) << host->messages.front();
    // A plain recording on a half-duplex card has no output for its click: it is told so, and
    // the take begins at once, with the first input.
    EXPECT_EQ(host->remarks,
              duplex == "half" ? std::vector<std::string> {clickNeedsFullDuplex}
                               : std::vector<std::string> {});
    const recordtest::RecordingFile after = readRecording(path);
    const int64_t frameBytes = Tracks * 2;
    const auto byteOf = [&](int64_t frame) { return size_t(3000 + (frame - 1) * frameBytes); };
    const int64_t start = startFrame();
    ASSERT_GT(after.length(), int64_t(byteOf(start)));
    EXPECT_TRUE(
        std::equal(before.bytes.begin(), before.bytes.begin() + byteOf(start), after.bytes.begin()))
        << "a frame before the start position changed";
    if (c.run == Run::Overdub) {
        ASSERT_EQ(after.length(), before.length());
        EXPECT_TRUE(std::equal(before.bytes.begin() + byteOf(c.stop), before.bytes.end(),
                               after.bytes.begin() + byteOf(c.stop)))
            << "a frame from the stop position on changed";
    }
    // The input, one frame after another, from the start position on. A record run stores the
    // input that came in while the output played the start position's frame; an overdub places
    // its take as it always has, by the clocks.
    const runtest::Samples stored {Tracks, after.samples().data};
    const runtest::Samples was {Tracks, before.samples().data};
    const int64_t written = (c.run == Run::Overdub ? c.stop : start + c.beat.rate) - start;
    std::optional<int64_t> offset;
    for (int64_t d = 0; d < 2 * frames() && !offset; ++d) {
        bool same = true;
        for (int64_t f = 0; f < written && same; ++f) {
            same = stored.at(start + f, RecordTrack) == input[size_t(d + f)];
        }
        if (same) {
            offset = d;
        }
    }
    ASSERT_TRUE(offset.has_value()) << "the record track does not hold the input from the start";
    if (c.run == Run::Record) {
        EXPECT_EQ(*offset, duplex == "half" ? 0 : startFrame() - firstHeard());
    }
    // A plain recording writes whole frames, its other tracks silent, as it always has.
    for (int64_t f = start; c.run == Run::Overdub && f < start + written; ++f) {
        for (int t = 1; t < RecordTrack; ++t) {
            ASSERT_EQ(stored.at(f, t), was.at(f, t)) << "track " << t << " frame " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Takes, Punch,
    testing::Values(
        Take {"OverdubWithTwoSecondsOfPreRoll",
              Run::Overdub,
              {std::nullopt, 44100},
              100000,
              150000,
              0,
              2.0,
              0},
        Take {"OverdubWithACountInAndABarOfPreRoll",
              Run::Overdub,
              {Tempo {11000, 4}, 44100},
              60000,
              130000,
              1,
              0,
              1},
        Take {"OverdubPreRollLongerThanWhatLiesBefore",
              Run::Overdub,
              {std::nullopt, 48000},
              20000,
              90000,
              2,
              10.0,
              0},
        Take {"RecordWithTwoBarsOfCountIn", Run::Record, {Tempo {12000, 4}, 44100}, 0, 0, 2, 0, 0},
        Take {"RecordWithPreRollFromInsideTheRecording",
              Run::Record,
              {Tempo {9000, 3}, 48000},
              50000,
              0,
              1,
              0,
              2},
        Take {"RecordOnAHalfDuplexCardBeginsAtOnce",
              Run::Record,
              {Tempo {12000, 4}, 44100},
              0,
              0,
              2,
              0,
              0,
              true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
