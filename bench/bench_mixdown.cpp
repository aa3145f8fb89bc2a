// Mixdown speed: eight tracks at 44100 Hz mixed to stereo, file in the page cache.
//
//   bench_mixdown                       Google Benchmark on a 60-second recording
//   bench_mixdown --make PATH SECONDS   writes a recording of eight tracks of noise
//   bench_mixdown --mix IN OUT          mixes IN down to OUT (stereo, every track at the creation
//                                       gains) and prints the seconds it took
//
// bench/mixdown-vs-sox.sh uses the last two to time the same remix beside sox and cat.

#include "bench_mixdown_recording.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool mixDown(const std::string &in, const std::string &out)
{
    benchrun::Host host;
    OvWaveMultitrack engine(host);
    benchrun::prepareEngine(engine, in, 2);
    return engine.MixWave(out) && !engine.Interrupted();
}

void BM_Mixdown(benchmark::State &state)
{
    const auto folder = std::filesystem::temp_directory_path();
    const std::string in = (folder / "tamrix-bench-mixdown.ovw").string();
    const std::string out = (folder / "tamrix-bench-mixdown.pcm").string();
    constexpr double seconds = 60;
    if (!benchrun::writeRecording(in, seconds)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    mixDown(in, out); // brings both files into the page cache
    for (auto _ : state) {
        if (!mixDown(in, out)) {
            state.SkipWithError("the mixdown failed");
            break;
        }
    }
    const auto bytes = std::filesystem::file_size(in);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["x_realtime"]
        = benchmark::Counter(double(state.iterations()) * seconds, benchmark::Counter::kIsRate);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}
BENCHMARK(BM_Mixdown)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        return benchrun::writeRecording(argv[2], std::atof(argv[3])) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--mix") == 0) {
        const auto start = std::chrono::steady_clock::now();
        const bool mixed = mixDown(argv[2], argv[3]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%.3f\n", took.count());
        return mixed ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
