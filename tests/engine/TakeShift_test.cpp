// The shift of an overdubbed take, from the stream clocks of a fake device: one table of what the
// clocks say and the shift each input buffer must be written with.

#include "engine/align/TakeShift.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr uint32_t Rate = 1000;
constexpr uint32_t Period = 100; // frames

// A fake device: the output's header frames start at period outputStart, the input's at period 0;
// the output's first frame of period p is heard outputLatency seconds after the period is handed
// over, the input's first frame of period p left the converter when it was handed over.
struct FakeClock
{
    double origin = 10;
    uint64_t frameBase = 0;
    uint32_t outputStart = 1;
    double outputLatency = 0.050;
    int periods = 30;

    std::vector<ClockStamp> output() const { return stamps(outputStart, outputLatency); }
    std::vector<ClockStamp> input() const { return stamps(0, 0); }
    // What the stamps above give as the shift: the output starts later by outputStart periods and
    // is heard outputLatency later.
    int64_t shift() const { return outputStart * Period + int64_t(outputLatency * Rate); }

private:
    std::vector<ClockStamp> stamps(uint32_t dataStart, double latency) const
    {
        std::vector<ClockStamp> out;
        for (int p = 0; p < periods; ++p) {
            ClockStamp s;
            s.frame = frameBase + uint64_t(p) * Period;
            s.dataFrame = frameBase + (p > int(dataStart) ? uint64_t(p - dataStart) * Period : 0);
            s.dataFrames = p >= int(dataStart) ? Period : 0;
            s.frames = Period;
            s.now = origin + double(p) * Period / Rate;
            s.time = s.now + latency;
            s.latency = latency;
            out.push_back(s);
        }
        return out;
    }
};

using Edit = std::function<void(std::vector<ClockStamp> &output, std::vector<ClockStamp> &input)>;

// What the input frame asked about held: sound the output played (with the shift, relative to
// the clock's shift()), silence, or nothing the clocks can tell.
enum class Held { Played, Silence, Unknown };

struct ShiftCase
{
    std::string name;
    FakeClock clock;
    Edit edit;
    uint64_t inputFrame; // counted from the clock's frameBase
    Held held;
    int64_t shift = 0;
    uint64_t outputJumps = 0;
    // When unknown, the shift chosen with the shifts already known.
    std::optional<int64_t> lastOfTake;
    std::optional<int64_t> stored;
    int64_t chosen = 0;
};

void PrintTo(const ShiftCase &c, std::ostream *os)
{
    *os << c.name;
}

void none(std::vector<ClockStamp> &, std::vector<ClockStamp> &) { }

// Moves the times of every stamp from period `from` on by `seconds`.
void moveTimes(std::vector<ClockStamp> &stamps, size_t from, double seconds)
{
    for (size_t p = from; p < stamps.size(); ++p)
        stamps[p].time += seconds;
}

// Output underrun: the output ran dry for periods 8 and 9, so what it played after came 200 frames
// late.
void underrun(std::vector<ClockStamp> &output, std::vector<ClockStamp> &)
{
    for (size_t p = 8; p < output.size(); ++p) {
        output[p].dataFrame = p < 10 ? 700 : output[p].dataFrame - 2 * Period;
        output[p].dataFrames = p < 10 ? 0 : Period;
    }
}

// The output's clock jumps 30 ms at period 12 (an xrun inside the device).
void jump(std::vector<ClockStamp> &output, std::vector<ClockStamp> &)
{
    moveTimes(output, 12, 0.030);
}

const ShiftCase Cases[] = {
    {"steady clocks", {}, none, 500, Held::Played},
    {"before the output began", {}, none, 0, Held::Silence},
    {"frame counts past 2^32", {.frameBase = (uint64_t {1} << 32) - 250}, none, 700, Held::Played},
    {"a wrapped ring lost stamps of both streams",
     {},
     [](auto &output, auto &input) {
         output.erase(output.begin() + 4, output.begin() + 12);
         input.erase(input.begin() + 3, input.begin() + 9);
     },
     1500,
     Held::Played},
    {"after an output underrun", {}, underrun, 1500, Held::Played, 200},
    {"before an output underrun", {}, underrun, 300, Held::Played},
    {"during an output underrun", {}, underrun, 900, Held::Silence},
    {"after an output clock jump", {}, jump, 2000, Held::Played, 30, 1},
    {"before an output clock jump", {}, jump, 800, Held::Played, 0, 1},
    {"input stamps at time 0",
     {},
     [](auto &, auto &input) {
         for (ClockStamp &s : input)
             s.time = 0;
     },
     500,
     Held::Unknown,
     0,
     0,
     std::nullopt,
     120,
     120},
    {"output stamps far from now",
     {},
     [](auto &output, auto &) { moveTimes(output, 0, 0.5); },
     500,
     Held::Unknown,
     0,
     0,
     95,
     120,
     95},
    {"one input stamp out of step",
     {},
     [](auto &, auto &input) { input[5].time += 0.004; },
     550,
     Held::Unknown},
    {"the stamps beside one out of step",
     {},
     [](auto &, auto &input) { input[5].time += 0.004; },
     650,
     Held::Played},
    {"an output stamp that does not advance",
     {},
     [](auto &output, auto &) { output[6].time = output[5].time; },
     700,
     Held::Unknown,
     0,
     0,
     150,
     std::nullopt,
     150},
    {"beside an output stamp that does not advance",
     {},
     [](auto &output, auto &) { output[6].time = output[5].time; },
     800,
     Held::Played},
    {"an output that never played", {.outputStart = 40}, none, 500, Held::Silence},
    // The output's periods before its first header frame were stamped unevenly as it started, one
    // of them beyond trust: what the input heard then was taken for something the clocks cannot
    // tell, went in with a guess, and the take's first buffers were written out of step.
    {"in an untrusted period before the output's first header frame",
     {.outputStart = 4},
     [](auto &output, auto &) { output[2].time += 0.003; },
     300,
     Held::Silence},
    // The output's periods from 6 on came 0.8 ms later than the ones before: the input frame
    // heard between them was taken for one the clocks cannot tell, and went in with a guess. A
    // step under a millisecond is jitter to the line through the run, which stays where it was.
    {"between two output periods that agree within a millisecond",
     {},
     [](auto &output, auto &) { moveTimes(output, 6, 0.0008); },
     650,
     Held::Played,
     0},
    // Both clocks jitter by under a millisecond, each stamp on its own: read one at a time they
    // put the frame a whole frame off.
    {"stamps that jitter by under a millisecond",
     {},
     [](auto &output, auto &input) {
         for (size_t p = 0; p < output.size(); ++p) {
             output[p].time += p % 2 == 0 ? 0.00045 : -0.00045;
             input[p].time += p % 2 == 0 ? -0.00045 : 0.00045;
         }
     },
     650,
     Held::Played,
     0},
    // The output's first periods, in which it began to play the take, could not be trusted:
    // what the input heard then was taken for silence before the output began, and dropped. They
    // lie on the line of the periods after them, by their frame counts.
    {"before the first trusted output period, the take already playing",
     {},
     [](auto &output, auto &) {
         for (size_t p = 0; p < 3; ++p)
             output[p].time = 0;
     },
     200,
     Held::Played},
    // The same with the input's first stamps: its first buffer was written with a guess.
    {"in the input's first periods, stamped unevenly",
     {},
     [](auto &, auto &input) {
         for (size_t p = 0; p < 3; ++p)
             input[p].time += p % 2 == 0 ? 0.004 : -0.004;
     },
     250,
     Held::Played},
};

class TakeShift : public testing::TestWithParam<ShiftCase>
{
};

TEST_P(TakeShift, EachInputFrameTakesTheShiftOfItsOwnTime)
{
    const ShiftCase &c = GetParam();
    std::vector<ClockStamp> outputStamps = c.clock.output();
    std::vector<ClockStamp> inputStamps = c.clock.input();
    c.edit(outputStamps, inputStamps);
    StreamTimeline output(Rate), input(Rate);
    // Taken in pieces, as the engine takes them between its steps.
    for (size_t at = 0; at < outputStamps.size(); at += 7) {
        const auto end = outputStamps.begin() + std::min(at + 7, outputStamps.size());
        output.add({outputStamps.begin() + at, end});
    }
    input.add(inputStamps);

    const std::optional<InputSpan> span
        = inputSpan(output, input, c.clock.frameBase + c.inputFrame, 3 * Period);

    EXPECT_EQ(output.jumps(), c.outputJumps);
    ASSERT_EQ(span.has_value(), c.held != Held::Unknown);
    if (c.held == Held::Unknown) {
        const ChosenShift chosen = chooseShift(std::nullopt, c.lastOfTake, c.stored, 0);
        EXPECT_EQ(chosen.frames, c.chosen);
        EXPECT_TRUE(chosen.guessed);
        return;
    }
    EXPECT_GT(span->frames, 0u);
    ASSERT_EQ(span->played, c.held == Held::Played);
    if (span->played) {
        EXPECT_EQ(span->shift, c.clock.shift() + c.shift);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, TakeShift, testing::ValuesIn(Cases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Where the clocks cannot tell, the calibration is applied all the same, on the clocks' part of a
// stored shift or alone; a shift the take measured has it in already.
TEST(ChooseShift, TheCalibratedDelayHoldsForEveryTake)
{
    const struct
    {
        const char *name;
        std::optional<int64_t> measured, lastOfTake, stored;
        int64_t chosen;
        bool guessed;
    } cases[] = {
        {"nothing known", std::nullopt, std::nullopt, std::nullopt, 512, true},
        {"stored clocks' part", std::nullopt, std::nullopt, int64_t {-40}, 472, true},
        {"measured earlier in the take", std::nullopt, int64_t {700}, int64_t {-40}, 700, true},
        {"measured", int64_t {650}, int64_t {700}, int64_t {-40}, 650, false},
    };
    for (const auto &c : cases) {
        const ChosenShift chosen = chooseShift(c.measured, c.lastOfTake, c.stored, 512);
        EXPECT_EQ(chosen.frames, c.chosen) << c.name;
        EXPECT_EQ(chosen.guessed, c.guessed) << c.name;
    }
}

} // namespace
