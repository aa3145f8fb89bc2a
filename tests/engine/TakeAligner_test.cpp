// Where an overdub's input goes, buffer by buffer, from the stream clocks of a fake device: once
// the take has begun, every take frame up to the last one reached gets input, whatever the shift
// does between periods, so no old content is left inside the take.

#include "FakeClockStamps.h"
#include "engine/align/TakeAligner.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

constexpr uint32_t Rate = 1000;
constexpr uint32_t Period = 100; // frames
constexpr int Periods = 30;
constexpr double OutputLatency = 0.050;
// The output's header frames start one period after the input's: what it plays comes back this
// many input frames later.
constexpr int64_t Shift = Period + int64_t(OutputLatency * Rate);

// The output's first frame of period p is heard OutputLatency after it is handed over; the
// input's left the converter when it was handed over.
std::vector<ClockStamp> stamps(uint32_t dataStart, double latency)
{
    return fakeStamps({Rate, Period, Periods}, dataStart, latency);
}

// Moves the output's times from period `from` on: the shift changes by -seconds * Rate there.
std::function<void(std::vector<ClockStamp> &)> outputMoves(size_t from, double seconds)
{
    return [=](std::vector<ClockStamp> &output) {
        for (size_t p = from; p < output.size(); ++p)
            output[p].time += seconds;
    };
}

struct AlignerCase
{
    std::string name;
    std::function<void(std::vector<ClockStamp> &)> edit;
    uint64_t bufferFrames; // the input buffers placed one after another
};

void PrintTo(const AlignerCase &c, std::ostream *os)
{
    *os << c.name;
}

const AlignerCase Cases[] = {
    {"steady clocks", [](std::vector<ClockStamp> &) {}, 100},
    // The shift falls 5 frames: the pieces before and after it used to leave 5 take frames
    // unwritten between them.
    {"the shift falls between periods", outputMoves(12, -0.005), 100},
    {"the shift falls near the end of a short buffer", outputMoves(12, -0.030), 7},
    {"the shift rises between periods", outputMoves(12, 0.005), 100},
};

class TakeAlignerJoins : public testing::TestWithParam<AlignerCase>
{
};

TEST_P(TakeAlignerJoins, NoTakeFrameIsLeftBetweenPieces)
{
    const AlignerCase &c = GetParam();
    std::vector<ClockStamp> output = stamps(1, OutputLatency);
    c.edit(output);
    TakeAligner aligner(Rate, 0, std::nullopt);
    aligner.addStamps(output, stamps(0, 0));

    // Each take frame written, with the input frame it got.
    std::map<int64_t, uint64_t> written;
    const uint64_t last = uint64_t(Periods - 2) * Period;
    for (uint64_t at = 0; at + c.bufferFrames <= last; at += c.bufferFrames) {
        for (const TakeAligner::Piece &piece : aligner.place(at, c.bufferFrames)) {
            ASSERT_GE(piece.inputFrame, at);
            ASSERT_LE(piece.inputFrame + piece.frames, at + c.bufferFrames);
            for (uint64_t f = 0; f < piece.frames; ++f)
                written[int64_t(piece.inputFrame + f) - piece.shift] = piece.inputFrame + f;
        }
    }

    ASSERT_FALSE(written.empty());
    EXPECT_FALSE(aligner.report().outOfStep);
    // The take begins with the output's first header frame, heard Shift input frames later.
    EXPECT_EQ(written.begin()->first, 0);
    EXPECT_EQ(written.begin()->second, uint64_t(Shift));
    const int64_t reached = written.rbegin()->first;
    for (int64_t frame = 0; frame <= reached; ++frame)
        ASSERT_TRUE(written.count(frame)) << "take frame " << frame << " left unwritten";
}

// A device hands its stamps over one period at a time, and the run waits while the aligner says
// the clocks will tell more. The output's first periods, before it plays anything, are stamped
// unevenly, as streams often are while they start: placing the first input buffers then would
// mean guessing, and the guess wrote the sound heard before the output began over the take's
// start, out of step.
TEST(TakeAlignerStart, WaitsForTheClocksToSettleBeforeTheFirstBuffer)
{
    constexpr uint32_t SilentPeriods = 3;
    std::vector<ClockStamp> output = stamps(SilentPeriods, OutputLatency);
    for (size_t p = 0; p < SilentPeriods; ++p)
        output[p].time += p % 2 == 0 ? 0.003 : -0.003;
    const std::vector<ClockStamp> input = stamps(0, 0);
    TakeAligner aligner(Rate, 0, std::nullopt);

    size_t noted = 0;
    std::map<int64_t, std::vector<uint64_t>> written; // take frame: the input frames it got
    const uint64_t last = uint64_t(Periods - 2) * Period;
    for (uint64_t at = 0; at + Period <= last; at += Period) {
        while (aligner.pending(at + Period - 1) && noted < output.size()) {
            aligner.addStamps({output[noted]}, {input[noted]});
            ++noted;
        }
        for (const TakeAligner::Piece &piece : aligner.place(at, Period)) {
            for (uint64_t f = 0; f < piece.frames; ++f)
                written[int64_t(piece.inputFrame + f) - piece.shift].push_back(piece.inputFrame
                                                                               + f);
        }
    }

    EXPECT_FALSE(aligner.report().outOfStep);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.begin()->first, 0);
    const int64_t shift = int64_t(SilentPeriods * Period) + int64_t(OutputLatency * Rate);
    for (const auto &[frame, inputs] : written)
        ASSERT_EQ(inputs, std::vector<uint64_t> {uint64_t(frame + shift)})
            << "take frame " << frame;
}

// The output's latency in fractions of a frame: the clocks' judgement of where the output began
// and the shift are rounded apart, and with a latency of 49.5 frames the take's first frame kept
// its old content (the input frame for it was taken for heard before the output began).
TEST(TakeAlignerStart, TheTakeBeginsAtItsFirstFrameHoweverTheClocksRound)
{
    for (const double latency : {0.0495, 0.0499, 0.0501, 0.0505, 0.0509}) {
        SCOPED_TRACE(latency);
        TakeAligner aligner(Rate, 0, std::nullopt);
        aligner.addStamps(stamps(1, latency), stamps(0, 0));
        std::map<int64_t, std::vector<uint64_t>> written; // take frame: the input frames it got
        for (uint64_t at = 0; at + Period <= uint64_t(Periods - 2) * Period; at += Period) {
            for (const TakeAligner::Piece &piece : aligner.place(at, Period)) {
                for (uint64_t f = 0; f < piece.frames; ++f)
                    written[int64_t(piece.inputFrame + f) - piece.shift].push_back(piece.inputFrame
                                                                                   + f);
            }
        }
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.begin()->first, 0);
        EXPECT_NEAR(double(written.begin()->second.front()), Period + latency * Rate, 1.0);
        for (int64_t frame = 0; frame <= written.rbegin()->first; ++frame)
            ASSERT_TRUE(written.count(frame)) << "take frame " << frame << " left unwritten";
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, TakeAlignerJoins, testing::ValuesIn(Cases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

} // namespace

namespace {

// A server that skips a cycle skips it for every stream: both clocks jump a period ahead while
// their frames go on as if nothing happened. What the output played in that cycle the input
// never heard, however the take is placed, and the take's report says how much; a cycle skipped
// before the output played anything, or a take without one, loses nothing.
struct SkipCase
{
    std::string name;
    size_t skippedAt; // the period the clocks jump ahead at; none past the stamps
    uint64_t lost;
};

void PrintTo(const SkipCase &c, std::ostream *os)
{
    *os << c.name;
}

const SkipCase SkipCases[] = {
    {"no cycle skipped", Periods, 0},
    {"a cycle skipped while the output played", 15, Period},
    {"a cycle skipped before the output played", 1, 0},
};

class TakeAlignerSkips : public testing::TestWithParam<SkipCase>
{
};

TEST_P(TakeAlignerSkips, WhatTheInputNeverHeardIsReported)
{
    const SkipCase &c = GetParam();
    std::vector<ClockStamp> output = stamps(4, OutputLatency);
    std::vector<ClockStamp> input = stamps(0, 0);
    const double skipped = double(Period) / Rate;
    for (size_t p = c.skippedAt; p < output.size(); ++p) {
        output[p].time += skipped;
        output[p].now += skipped;
        input[p].time += skipped;
        input[p].now += skipped;
    }
    TakeAligner aligner(Rate, 0, std::nullopt);

    for (size_t p = 0; p < output.size(); ++p)
        aligner.addStamps({output[p]}, {input[p]});

    EXPECT_EQ(aligner.report().inputLost, c.lost);
}

INSTANTIATE_TEST_SUITE_P(Cycles, TakeAlignerSkips, testing::ValuesIn(SkipCases),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace
