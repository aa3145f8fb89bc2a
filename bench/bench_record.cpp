// The record run in real time on the virtual sound card: how much processor time the whole
// process (the run, its waits and the card's own clock thread) spends per second of recording.
// The run records a stereo tone into tracks 1 and 2 of a new eight-track recording at 44100 Hz
// with the creation defaults (2 s buffered in 8 buffers, 2 to a block, write-through) until
// TAMRIX_BENCH_RECORD_SECONDS (default 60) have passed.
//
// Counters: cpu_percent (user and system time of the process over the wall time of the run),
// cpu_s, wall_s, file_mb (what reached the file).

#include "engine/OvWaveMultitrack.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// The program's host without a window: yield sleeps on the card until a buffer comes back; the
// coarse clock follows real time at one tick per 5 s. Past the deadline it presses Stop.
class BenchHost : public EngineHost
{
public:
    BenchHost(WaveService &service, Clock::time_point deadline)
        : service_(service)
        , deadline_(deadline)
    {
    }

    void yield(std::chrono::milliseconds maxSleep) override
    {
        if (engine != nullptr && Clock::now() >= deadline_) {
            engine->runState().userStop();
        }
        service_.waitForCompletion(maxSleep);
    }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        std::cerr << "bench_record: " << text << '\n';
        return MessageResult::Ok;
    }
    int clockTicks() const override
    {
        return ticks_ + int((Clock::now() - ticksSetAt_) / std::chrono::seconds(5));
    }
    void setClockTicks(int ticks) override
    {
        ticks_ = ticks;
        ticksSetAt_ = Clock::now();
    }

    OvWaveMultitrack *engine = nullptr;

private:
    WaveService &service_;
    Clock::time_point deadline_;
    int ticks_ = 0;
    Clock::time_point ticksSetAt_ = Clock::now();
};

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double recordSeconds()
{
    const char *value = std::getenv("TAMRIX_BENCH_RECORD_SECONDS");
    const double seconds = value != nullptr ? std::atof(value) : 0.0;
    return seconds > 0 ? seconds : 60.0;
}

void BM_RecordRealTime(benchmark::State &state)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("tamrix-bench-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "take.ovw").string();
    VirtualConfig config;
    config.input = VirtualConfig::Input::Tone;
    config.toneLeftHz = 440;
    config.toneRightHz = 1000;
    for (auto _ : state) {
        VirtualWaveService card(config);
        const auto seconds = std::chrono::duration<double>(recordSeconds());
        const Clock::time_point start = Clock::now();
        BenchHost host(card, start + std::chrono::duration_cast<Clock::duration>(seconds));
        OvWaveMultitrack engine(host, &card);
        host.engine = &engine;
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(8);
        engine.setSampleRate(44100);
        if (!engine.CreateFile()) {
            state.SkipWithError("cannot create the recording");
            break;
        }
        engine.Setup();
        engine.runState().goAhead(RunKind::Recording);
        const double cpuBefore = processCpuSeconds();
        const bool recorded = engine.RecordWave();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (!recorded) {
            state.SkipWithError("the record run failed");
            break;
        }
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["cpu_s"] = cpu;
        state.counters["wall_s"] = wall;
        state.counters["file_mb"] = double(std::filesystem::file_size(path)) / 1e6;
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_RecordRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
