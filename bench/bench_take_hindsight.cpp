// What placing an overdub's start again costs once the take has ended: the run placed every
// input buffer of a take as its stamps came in, and TakeHindsight then reads the clocks of the
// whole take and places the first 20 s (what an overdub keeps) again. The stamps wander by 0.9 ms
// each way, so the start does move. Arguments: the period (and input buffer) in frames at
// 44100 Hz, 132 (3 ms, 32 buffers of 0.1 s) and 882 (20 ms, the longest period of an overdub),
// and the take's length in seconds.
//
// Counters: moved_frames (take frames written again).

#include "engine/align/TakeHindsight.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t Rate = 44100;
constexpr double OutputLatency = 0.030;
constexpr double Wander = 0.0009;
constexpr double KeptSeconds = 20;

std::vector<ClockStamp> stamps(uint32_t period, int periods, uint32_t dataStart, double latency,
                               double wanders)
{
    std::vector<ClockStamp> out;
    for (int p = 0; p < periods; ++p) {
        ClockStamp s;
        s.frame = uint64_t(p) * period;
        s.dataFrame = p > int(dataStart) ? uint64_t(p - dataStart) * period : 0;
        s.dataFrames = p >= int(dataStart) ? period : 0;
        s.frames = period;
        s.now = 10 + double(p) * period / Rate;
        s.time = s.now + latency + wanders * std::sin(double(p) * period / Rate);
        s.latency = latency;
        out.push_back(s);
    }
    return out;
}

void BM_PlaceTheStartAgain(benchmark::State &state)
{
    const auto period = uint32_t(state.range(0));
    const int periods = int(double(state.range(1)) * Rate / period);
    const std::vector<ClockStamp> output = stamps(period, periods, 1, OutputLatency, -Wander);
    const std::vector<ClockStamp> input = stamps(period, periods, 0, 0, Wander);
    TakeAligner aligner(Rate, 0, std::nullopt);
    TakeHindsight hindsight(Rate, 0, std::nullopt);
    hindsight.keep(1, uint64_t(KeptSeconds * Rate));
    std::vector<int16_t> samples(period);
    int64_t reached = 0;
    // Each buffer is placed once the clocks have noted two periods past it.
    for (int p = -2; p + 2 < periods; ++p) {
        aligner.addStamps({output[size_t(p + 2)]}, {input[size_t(p + 2)]});
        hindsight.addStamps({output[size_t(p + 2)]}, {input[size_t(p + 2)]});
        if (p < 0)
            continue;
        const uint64_t at = uint64_t(p) * period;
        const std::vector<TakeAligner::Piece> &pieces = aligner.place(at, period);
        for (const TakeAligner::Piece &piece : pieces)
            reached = std::max(reached, int64_t(piece.inputFrame + piece.frames) - piece.shift);
        hindsight.placed(at, period, samples.data(), pieces);
    }
    int64_t moved = 0;
    for (auto _ : state) {
        moved = 0;
        for (const TakeHindsight::Stretch &s : hindsight.corrections(reached))
            moved += s.frames;
        benchmark::DoNotOptimize(moved);
    }
    state.counters["moved_frames"] = double(moved);
}

BENCHMARK(BM_PlaceTheStartAgain)
    ->Args({132, 30})
    ->Args({882, 30})
    ->Args({132, 600})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
