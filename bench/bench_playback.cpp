// Playback cost: an eight-track, 44100 Hz recording played in real time on the virtual card at
// the program's default buffering (2 s in 8 buffers, 2 buffers a block), stereo, meters on.
// "cpu_percent" is the CPU time of the whole process (every thread, the card's clock included)
// over the wall time of the run, from getrusage. TAMRIX_BENCH_PLAY_SECONDS sets the length
// (60 unless set).

#include "bench_mixdown_recording.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class Meters : public ChannelMeterObserver
{
public:
    int count() const override { return benchrun::tracks; }
    void setValue(int, int value) override { benchmark::DoNotOptimize(value); }
};

void BM_PlaybackRealTime(benchmark::State &state)
{
    const char *length = std::getenv("TAMRIX_BENCH_PLAY_SECONDS");
    const double seconds = length != nullptr ? std::atof(length) : 60.0;
    const std::string path
        = (std::filesystem::temp_directory_path() / "tamrix-bench-playback.ovw").string();
    if (!benchrun::writeRecording(path, seconds)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        VirtualWaveService card {VirtualConfig {}};
        benchrun::Host host(&card);
        OvWaveMultitrack engine(host, &card);
        Meters meters;
        engine.oChannelMeter = &meters;
        engine.setPlaybackMeters(true);
        benchrun::prepareEngine(engine, path, 2);
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool played = engine.PlayWave();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        cpu += cpuSeconds() - cpuBefore;
        wall += took.count();
        state.SetIterationTime(took.count());
        if (!played) {
            state.SkipWithError("the playback failed");
            break;
        }
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["played_s"] = wall;
    std::filesystem::remove(path);
}
BENCHMARK(BM_PlaybackRealTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
