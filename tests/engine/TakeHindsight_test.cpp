// An overdub's start placed again once the take has ended, from the stamps of a fake device whose
// clocks wander the way a sound server's do while another client plays: both streams' times drift
// against their frame counts, in opposite ways, and come back, while the true shift stays put. The
// shift read in real time off the first stamps alone is then several frames off; with the whole
// take's stamps every take frame gets the input frame that holds what was played there.

#include "FakeClockStamps.h"
#include "engine/align/TakeHindsight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr uint32_t Rate = 8000;
constexpr uint32_t Period = 160; // frames, 20 ms
constexpr int Periods = 150; // a 3 s take
constexpr double OutputLatency = 0.050;
// The output plays header frames from its second period on: what it plays comes back this many
// input frames later.
constexpr int64_t Shift = Period + int64_t(OutputLatency * Rate);
// What the aligner takes for one shift: half a millisecond.
constexpr int64_t Steady = Rate / 2000;

// The clocks' wander at period p: from -amplitude at the take's start to +amplitude at its end.
double wander(int p, double amplitude)
{
    return amplitude * (2.0 * p / (Periods - 1) - 1.0);
}

std::vector<ClockStamp> stamps(uint32_t dataStart, double latency, double wanders)
{
    return fakeStamps({Rate, Period, Periods}, dataStart, latency,
                      [=](int p) { return wander(p, wanders); });
}

int16_t sampleOf(uint64_t inputFrame)
{
    return int16_t(inputFrame % 30000);
}

// The run: stamps handed over as the device notes them, each buffer of `period` frames placed
// once the clocks have told enough about it, up to input frame `last`; the take's frames with the
// input frame each got (-1 for none), and every stamp in the hindsight at the end.
std::vector<int64_t> runTake(TakeAligner &aligner, TakeHindsight &hindsight,
                             const std::vector<ClockStamp> &output,
                             const std::vector<ClockStamp> &input, uint64_t period, uint64_t last)
{
    std::vector<int64_t> take(last, -1);
    std::vector<int16_t> samples(period);
    size_t noted = 0;
    for (uint64_t at = 0; at + period <= last; at += period) {
        while (aligner.pending(at + period - 1) && noted < output.size()) {
            aligner.addStamps({output[noted]}, {input[noted]});
            hindsight.addStamps({output[noted]}, {input[noted]});
            ++noted;
        }
        for (uint64_t f = 0; f < period; ++f)
            samples[f] = sampleOf(at + f);
        const std::vector<TakeAligner::Piece> &pieces = aligner.place(at, period);
        for (const TakeAligner::Piece &piece : pieces) {
            for (uint64_t f = 0; f < piece.frames; ++f) {
                const int64_t frame = int64_t(piece.inputFrame + f) - piece.shift;
                if (frame >= 0 && frame < int64_t(take.size()))
                    take[size_t(frame)] = int64_t(piece.inputFrame + f);
            }
        }
        hindsight.placed(at, period, samples.data(), pieces);
    }
    hindsight.addStamps({output.begin() + std::ptrdiff_t(noted), output.end()},
                        {input.begin() + std::ptrdiff_t(noted), input.end()});
    return take;
}

struct HindsightCase
{
    std::string name;
    double wander; // seconds, each clock, opposite ways
    double roomSeconds; // input kept
};

void PrintTo(const HindsightCase &c, std::ostream *os)
{
    *os << c.name;
}

const HindsightCase Cases[] = {
    {"wandering clocks", 0.0009, 20},
    {"steady clocks", 0, 20},
    {"wandering clocks with the first second kept", 0.0009, 1},
};

class TakeHindsightPlaces : public testing::TestWithParam<HindsightCase>
{
};

TEST_P(TakeHindsightPlaces, EveryTakeFrameGetsWhatWasPlayedThere)
{
    const HindsightCase &c = GetParam();
    const std::vector<ClockStamp> output = stamps(1, OutputLatency, -c.wander);
    const std::vector<ClockStamp> input = stamps(0, 0, c.wander);
    TakeAligner aligner(Rate, 0, std::nullopt);
    TakeHindsight hindsight(Rate, 0, std::nullopt);
    const auto room = uint64_t(c.roomSeconds * Rate);
    hindsight.keep(1, room);

    const std::vector<int64_t> placed
        = runTake(aligner, hindsight, output, input, Period, uint64_t(Periods - 2) * Period);
    std::vector<int64_t> take = placed;
    int64_t reached = 0;
    int64_t worstBefore = 0;
    for (size_t frame = 0; frame < take.size(); ++frame) {
        if (take[frame] >= 0) {
            reached = int64_t(frame) + 1;
            worstBefore = std::max(worstBefore, std::abs(take[frame] - int64_t(frame) - Shift));
        }
    }

    const std::vector<TakeHindsight::Stretch> moved = hindsight.corrections(reached);

    if (c.wander == 0) {
        EXPECT_TRUE(moved.empty()) << "steady clocks placed the take right the first time";
        return;
    }
    // The fault the hindsight is for: the take's start was placed off.
    ASSERT_GT(worstBefore, 2 * Steady);
    ASSERT_FALSE(moved.empty());
    for (const TakeHindsight::Stretch &s : moved) {
        ASSERT_GE(s.takeFrame, 0);
        ASSERT_LE(s.end(), reached);
        ASSERT_LE(uint64_t(s.end() + s.shift), room) << "input that was not kept";
        for (int64_t f = 0; f < s.frames; ++f) {
            const auto inputFrame = uint64_t(s.takeFrame + f + s.shift);
            ASSERT_EQ(*hindsight.input(inputFrame), sampleOf(inputFrame));
            take[size_t(s.takeFrame + f)] = int64_t(inputFrame);
        }
    }
    for (int64_t frame = 0; frame < reached; ++frame) {
        if (take[size_t(frame)] >= int64_t(room))
            continue; // the rest stays where the run put it
        ASSERT_NEAR(double(take[size_t(frame)] - frame), double(Shift), double(Steady))
            << "take frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, TakeHindsightPlaces, testing::ValuesIn(Cases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace

namespace {

// Where the run put each input buffer, and what was written over it once the take had ended:
// input written twice or left out inside the take is found, wherever it lies, and nothing is
// found where the take's input follows on.
struct SeamCase
{
    std::string name;
    std::vector<TakeAligner::Piece> pieces; // as the run placed them, one buffer each
    std::vector<TakeHindsight::Stretch> corrections;
    uint64_t repeated;
    uint64_t skipped;
};

void PrintTo(const SeamCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr uint64_t Buffer = 1000;
constexpr int64_t TakeEnd = 4000;

const SeamCase SeamCases[] = {
    {"one shift", {{600, Buffer, 600}, {1600, Buffer, 600}, {2600, Buffer, 600}}, {}, 0, 0},
    // The clock jumped back 260 frames: the gap the run filled took the input that follows,
    // which then went in once more where the clocks put it.
    {"a clock that jumps back",
     {{600, Buffer, 600}, {1600, 260, 600}, {1600, Buffer, 340}, {2600, Buffer, 340}},
     {},
     260,
     0},
    {"a clock that jumps ahead",
     {{600, Buffer, 600}, {1600, Buffer, 700}, {2600, Buffer, 700}},
     {},
     0,
     100},
    {"stamps that drift both ways",
     {{600, Buffer, 600}, {1600, Buffer, 630}, {2600, Buffer, 590}, {3600, Buffer, 590}},
     {},
     40,
     30},
    {"a jump placed again with the whole take's shift",
     {{600, Buffer, 600}, {1600, 260, 600}, {1600, Buffer, 340}, {2600, Buffer, 340}},
     {{0, TakeEnd, 600}},
     0,
     0},
    {"a jump before the take's first frame", {{0, 300, 500}, {300, Buffer, 600}}, {}, 0, 0},
    {"a jump past the take's end", {{4200, 300, 600}, {4500, Buffer, 500}}, {}, 0, 0},
};

class TakeHindsightSeams : public testing::TestWithParam<SeamCase>
{
};

TEST_P(TakeHindsightSeams, InputWrittenTwiceOrLeftOutIsFound)
{
    const SeamCase &c = GetParam();
    TakeHindsight hindsight(Rate, 0, std::nullopt);
    hindsight.keep(1, 2 * Buffer);
    const std::vector<int16_t> samples(Buffer * 2);
    uint64_t inputFrame = 0;
    for (const TakeAligner::Piece &piece : c.pieces) {
        hindsight.placed(inputFrame, piece.frames, samples.data(), {piece});
        inputFrame += piece.frames;
    }

    const TakeHindsight::Seams seams = hindsight.seams(c.corrections, TakeEnd);

    EXPECT_EQ(seams.repeated, c.repeated);
    EXPECT_EQ(seams.skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeHindsightSeams, testing::ValuesIn(SeamCases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace

namespace {

// Through PortAudio on pipewire-pulse the times of both streams drift against their frames, by
// 1 to 2 ms a second the opposite ways, while the sound stays put. Read period by period off the
// stamps' lines, the take's shift then went back and forth by some 25 frames, writing input twice
// and leaving it out at every turn; placed again it holds one shift.
TEST(TakeHindsightHolds, OneShiftWhereTheStampsDriftApart)
{
    constexpr uint32_t ServerRate = 44100;
    constexpr uint32_t ShortPeriod = 221;
    constexpr int ShortPeriods = 3 * ServerRate / ShortPeriod;
    const FakeStream stream {ServerRate, ShortPeriod, ShortPeriods};
    // The times come in a pattern of four periods as well, a millisecond from end to end, as the
    // server's wakeups take them.
    const auto drift = [](double perSecond) {
        return [=](int p) { return perSecond * p * ShortPeriod / ServerRate + 0.00033 * (p % 4); };
    };
    const std::vector<ClockStamp> output = fakeStamps(stream, 4, 0.015, drift(0.002));
    const std::vector<ClockStamp> input = fakeStamps(stream, 0, 0, drift(-0.0015));
    TakeAligner aligner(ServerRate, 0, std::nullopt);
    TakeHindsight hindsight(ServerRate, 0, std::nullopt);
    hindsight.keep(1, 20 * ServerRate);
    const uint64_t last = uint64_t(ShortPeriods - 8) * ShortPeriod;
    std::vector<int64_t> take = runTake(aligner, hindsight, output, input, ShortPeriod, last);
    int64_t reached = 0;
    while (reached < int64_t(take.size()) && take[size_t(reached)] >= 0)
        ++reached;
    ASSERT_GT(reached, int64_t(last / 2));
    const TakeHindsight::Seams asPlaced = hindsight.seams({}, reached);
    ASSERT_GT(asPlaced.repeated + asPlaced.skipped, 0u) << "the run's own placing had no seams";

    const std::vector<TakeHindsight::Stretch> moved = hindsight.corrections(reached);

    const TakeHindsight::Seams seams = hindsight.seams(moved, reached);
    EXPECT_EQ(seams.repeated, 0u);
    EXPECT_EQ(seams.skipped, 0u);
}

} // namespace
