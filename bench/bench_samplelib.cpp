// The mixing and peak kernels over one physical block of eight tracks and 40000 frames, beside a
// memcpy of the same track bytes. Each kernel reports "per_memcpy": its time per block divided by
// the memcpy's, both measured in this run.

#include "samplelib/MixKernels.h"
#include "samplelib/SampleLib.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int tracks = 8;
// One block is 8 × 40000 = 320000 interleaved 16-bit samples, or 640000 bytes, which is also the
// amount the memcpy moves.
constexpr int frames = 40000;

// The inputs and outputs of one kernel call. Each benchmark builds its own before it enters
// timeBlocks, so allocating and filling it stays outside the measured time. `stereo` has room for
// two samples a frame and also serves as the output of the mono mixes.
struct Block
{
    Block()
        : samples(frames * tracks)
        , gains(tracks, 1599) // each side of each of eight tracks at the creation defaults
        , enables(tracks, 1)
        , stereo(2 * frames)
        , peaks(tracks)
    {
        // The fixed seed gives every benchmark the same samples, so differences between their
        // times do not come from the data.
        std::mt19937 random(1);
        // Both ends are included, so the full 16-bit range occurs and the cast below loses
        // nothing.
        std::uniform_int_distribution<int> sample(-32768, 32767);
        for (auto &s : samples)
            s = static_cast<int16_t>(sample(random));
    }
    std::vector<int16_t> samples;
    std::vector<int16_t> gains;
    std::vector<int32_t> enables;
    std::vector<int16_t> stereo;
    std::vector<int32_t> peaks;
};

// Processor seconds per block of the memcpy, written by the Memcpy benchmark and read by those
// that run after it. Zero means not measured yet, as when a filter leaves Memcpy out; per_memcpy
// is then not reported.
double memcpySeconds = 0;

// Processor time used so far by the calling thread. Only the difference between two readings
// matters.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs body as the benchmark loop and reports its time per block against the memcpy's. Processor
// time rather than wall time, so that other work on a shared machine does not skew the ratio.
template<typename Body> void timeBlocks(benchmark::State &state, Body body, bool isMemcpy = false)
{
    const double start = threadSeconds();
    for (auto _ : state) {
        body();
        // Makes the compiler treat memory as read and changed here, so it can't drop a pass whose
        // output the next pass overwrites.
        benchmark::ClobberMemory();
    }
    const double perBlock = (threadSeconds() - start) / static_cast<double>(state.iterations());
    // The library may call a benchmark several times while it settles on an iteration count. Each
    // call replaces the figure, so the last one remains for the kernels.
    if (isMemcpy)
        memcpySeconds = perBlock;
    else if (memcpySeconds > 0)
        state.counters["per_memcpy"] = perBlock / memcpySeconds;
    // Counts the track bytes read, 640000 a pass, whatever the size of the output, so throughput
    // compares directly between kernels and the memcpy.
    state.SetBytesProcessed(state.iterations() * int64_t {frames} * tracks * 2);
}

void Memcpy(benchmark::State &state)
{
    Block block;
    std::vector<int16_t> copy(block.samples.size());
    timeBlocks(
        state,
        [&] {
            std::memcpy(copy.data(), block.samples.data(), block.samples.size() * 2);
            benchmark::DoNotOptimize(copy.data());
        },
        true);
}

void MergeStereo2(benchmark::State &state)
{
    Block b;
    timeBlocks(state, [&] {
        // The length here is in output samples, 2 × 40000 = 80000, while the mono merge takes
        // 40000 frames. One gain table serves both sides.
        samplelib::MergeOvWaveTracksIntoStereo2(b.stereo.data(), b.samples.data(), 2 * frames,
                                                tracks, b.gains.data(), b.gains.data(),
                                                b.enables.data(), tracks);
        benchmark::DoNotOptimize(b.stereo.data());
    });
}

void MergeMono(benchmark::State &state)
{
    Block b;
    timeBlocks(state, [&] {
        samplelib::MergeOvWaveTracksIntoMono(b.stereo.data(), b.samples.data(), frames, tracks,
                                             b.gains.data(), b.enables.data(), tracks);
        benchmark::DoNotOptimize(b.stereo.data());
    });
}

void Peaks(benchmark::State &state)
{
    Block b;
    timeBlocks(state, [&] {
        samplelib::PeakSamples(b.peaks.data(), b.samples.data(), frames, tracks, b.enables.data(),
                               tracks, 16);
        benchmark::DoNotOptimize(b.peaks.data());
    });
}

// The two ways of metering while playing: mix then PeakSamples, or the one-pass merge.
void MergeStereo2ThenPeaks(benchmark::State &state)
{
    Block b;
    timeBlocks(state, [&] {
        samplelib::MergeOvWaveTracksIntoStereo2(b.stereo.data(), b.samples.data(), 2 * frames,
                                                tracks, b.gains.data(), b.gains.data(),
                                                b.enables.data(), tracks);
        // Reads the tracks, not the mix just made, so this pair goes over the block's samples
        // twice.
        samplelib::PeakSamples(b.peaks.data(), b.samples.data(), frames, tracks, b.enables.data(),
                               tracks, 16);
        benchmark::DoNotOptimize(b.peaks.data());
    });
}

void MergeStereoPeak(benchmark::State &state)
{
    Block b;
    timeBlocks(state, [&] {
        samplelib::MergeOvWaveTracksIntoStereoPeak(b.stereo.data(), b.samples.data(), 2 * frames,
                                                   tracks, b.gains.data(), b.gains.data(),
                                                   b.enables.data(), tracks, b.peaks.data());
        benchmark::DoNotOptimize(b.peaks.data());
    });
}

// Each kernel set on its own, to see what the run-time choice gains.
void StereoBySet(benchmark::State &state, const samplelib::detail::MixKernels *set)
{
    Block b;
    timeBlocks(state, [&] {
        set->stereo(b.stereo.data(), b.samples.data(), frames, tracks, tracks, b.gains.data(),
                    b.gains.data(), nullptr);
        benchmark::DoNotOptimize(b.stereo.data());
    });
}

void MonoBySet(benchmark::State &state, const samplelib::detail::MixKernels *set)
{
    Block b;
    timeBlocks(state, [&] {
        set->mono(b.stereo.data(), b.samples.data(), frames, tracks, tracks, b.gains.data());
        benchmark::DoNotOptimize(b.stereo.data());
    });
}

void PeakBySet(benchmark::State &state, const samplelib::detail::MixKernels *set)
{
    Block b;
    timeBlocks(state, [&] {
        set->peak(b.peaks.data(), b.samples.data(), frames, tracks, tracks);
        benchmark::DoNotOptimize(b.peaks.data());
    });
}

// Memcpy is registered first because benchmarks run in this order by default and the others divide
// by its result.
void registerAll()
{
    benchmark::RegisterBenchmark("Memcpy", Memcpy);
    benchmark::RegisterBenchmark("MergeOvWaveTracksIntoStereo2", MergeStereo2);
    benchmark::RegisterBenchmark("MergeOvWaveTracksIntoMono", MergeMono);
    benchmark::RegisterBenchmark("PeakSamples", Peaks);
    benchmark::RegisterBenchmark("MergeOvWaveTracksIntoStereo2+PeakSamples", MergeStereo2ThenPeaks);
    benchmark::RegisterBenchmark("MergeOvWaveTracksIntoStereoPeak", MergeStereoPeak);
    // The portable set heads the list, so there is a baseline even when vectorKernels() yields
    // nothing.
    std::vector<const samplelib::detail::MixKernels *> sets {&samplelib::detail::portableKernels()};
    for (const auto *set : samplelib::detail::vectorKernels())
        sets.push_back(set);
    for (const auto *set : sets) {
        const std::string name = set->name;
        // The registration keeps the `set` pointer until the benchmarks run, after this function
        // has returned, so the kernel sets must outlive it; the local `sets` need not.
        benchmark::RegisterBenchmark(("stereo/" + name).c_str(), StereoBySet, set);
        benchmark::RegisterBenchmark(("mono/" + name).c_str(), MonoBySet, set);
        benchmark::RegisterBenchmark(("peak/" + name).c_str(), PeakBySet, set);
    }
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left is a
    // mistake and stops the program before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
