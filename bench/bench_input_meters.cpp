// The input meters while REC is armed: what they cost the machine.
//
// BM_ArmedInputRealTime holds the virtual card's input open through an InputMeters, stereo at
// 44100 Hz with a tone, for TAMRIX_BENCH_ARMED_SECONDS (default 20), collecting each buffer as
// the window does, once per buffer period, and reports the processor time of the whole process
// (the card's own clock thread included, which a real device does not add) over the wall time:
// cpu_percent; window_cpu_percent is the thread that collects and measures the buffers alone.
// BM_InputLevels is the measurement alone over one second of that sound, every frame and with FAST
// METERS: its time over one second is the share of one core the meters take.

#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/InputMeters.h"
#include "engine/runs/MeterLevels.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class QuietHost : public EngineHost
{
public:
    void yield(std::chrono::milliseconds) override { }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        std::cerr << "bench_input_meters: " << text << '\n';
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }
};

// Keeps what it is shown, as a widget would, without drawing.
class HeldMeters : public ChannelMeterObserver
{
public:
    int count() const override { return 8; }
    void setValue(int item, int value) override { values[size_t(item - 1)] = value; }
    std::array<int, 8> values {};
};

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The calling thread only: the window's share, without the card's clock thread, which stands in
// for what a sound server or driver does for any program that records.
double threadCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double armedSeconds()
{
    const char *value = std::getenv("TAMRIX_BENCH_ARMED_SECONDS");
    const double seconds = value != nullptr ? std::atof(value) : 0.0;
    return seconds > 0 ? seconds : 20.0;
}

void BM_ArmedInputRealTime(benchmark::State &state)
{
    VirtualConfig config;
    config.input = VirtualConfig::Input::Tone;
    config.toneLeftHz = 440;
    config.toneRightHz = 1000;
    for (auto _ : state) {
        VirtualWaveService card(config);
        QuietHost host;
        OvWaveMultitrack engine(host, &card);
        engine.setSampleRate(44100);
        engine.setRecordMode(2);
        engine.Update();
        HeldMeters meters;
        InputMeters input(engine, meters);
        const Clock::time_point start = Clock::now();
        const double cpuBefore = processCpuSeconds();
        const double threadBefore = threadCpuSeconds();
        if (!input.open(WAVE_MAPPER, true)) {
            state.SkipWithError("the input did not open");
            break;
        }
        const auto end = start
            + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(armedSeconds()));
        while (Clock::now() < end) {
            std::this_thread::sleep_for(InputMeters::bufferPeriod);
            if (!input.service(true)) {
                state.SkipWithError("the input failed");
                break;
            }
        }
        input.close();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double thread = threadCpuSeconds() - threadBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["window_cpu_percent"] = 100.0 * thread / wall;
        state.counters["wall_s"] = wall;
    }
}

BENCHMARK(BM_ArmedInputRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One second of a stereo tone at 44100 Hz, as an input buffer brings it.
std::vector<int16_t> secondOfTone()
{
    std::vector<int16_t> samples;
    for (int frame = 0; frame < 44100; ++frame) {
        samples.push_back(int16_t(16384 * std::sin(frame * 0.0627)));
        samples.push_back(int16_t(16384 * std::sin(frame * 0.1425)));
    }
    return samples;
}

void BM_InputLevels(benchmark::State &state)
{
    const std::vector<int16_t> samples = secondOfTone();
    const auto step = static_cast<int32_t>(state.range(0));
    std::array<MeterLevel, 2> levels {};
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        measureLevels(levels.data(), samples.data(), 44100, 2, step);
        benchmark::DoNotOptimize(levels);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The share of one core the measurement takes while one second of sound comes in.
    state.counters["core_percent"] = 100.0 * seconds / double(state.iterations());
}

BENCHMARK(BM_InputLevels)->Arg(1)->Arg(fastMeterStep)->ArgName("step");

} // namespace

BENCHMARK_MAIN();
