// Sound files in and out: ten minutes of stereo written to WAV and to FLAC, and a 48000 Hz WAV
// read at 44100 Hz (rate conversion and dither), files in the page cache.
//
//   bench_soundfile                          Google Benchmark on ten-minute files
//   bench_soundfile --make RAW SECONDS       writes stereo 16-bit raw PCM (tones under noise)
//   bench_soundfile --write RAW RATE OUT     writes the raw PCM to OUT, of the type its name
//                                            asks for, and prints the seconds it took
//   bench_soundfile --read IN RATE RAW       reads IN at RATE into raw PCM, printing the seconds
//
// bench/soundfile-vs-sox.sh uses the last three to time the same conversions beside sox.

#include "soundfile/SoundFileReader.h"
#include "soundfile/SoundFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr size_t BlockFrames = 4096;
constexpr double TenMinutes = 600;

// Tones a musician might hold, under quiet noise: neither silence nor noise alone, which would
// flatter or burden a lossless coder.
std::vector<int16_t> music(double seconds, int rateHz)
{
    const size_t frames = size_t(seconds * rateHz);
    std::vector<int16_t> samples(frames * 2);
    uint32_t seed = 1;
    for (size_t f = 0; f < frames; ++f) {
        const double t = double(f) / rateHz;
        for (size_t c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double tone = 6000 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t)
                + 3000 * std::sin(2 * std::numbers::pi * 1318.5 * t);
            samples[f * 2 + c] = int16_t(tone + double(int16_t(seed >> 16)) / 64);
        }
    }
    return samples;
}

bool writeFile(const std::vector<int16_t> &samples, int rateHz, const std::string &out)
{
    std::string error;
    const auto type = soundFileTypeFor(out);
    auto writer = type ? SoundFileWriter::create(out, *type, 2, rateHz, {}, error) : nullptr;
    if (!writer)
        return false;
    for (size_t at = 0; at < samples.size() / 2; at += BlockFrames) {
        const size_t count = std::min(BlockFrames, samples.size() / 2 - at);
        if (!writer->writeFrames(samples.data() + at * 2, count))
            return false;
    }
    return writer->commit(error);
}

// Reads `in` at `rateHz`; the frames go to `out` when it is open, else nowhere.
bool readFile(const std::string &in, int rateHz, std::FILE *out)
{
    std::string error;
    auto reader = SoundFileReader::open(in, rateHz, error);
    if (!reader)
        return false;
    std::vector<int16_t> block(BlockFrames * size_t(reader->channels()));
    size_t got;
    while ((got = reader->readFrames(block.data(), BlockFrames)) > 0) {
        if (out && std::fwrite(block.data(), 2 * size_t(reader->channels()), got, out) != got)
            return false;
    }
    return reader->error().empty();
}

std::string benchFile(const char *name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_Write(benchmark::State &state, const char *name)
{
    const auto samples = music(TenMinutes, 44100);
    const std::string out = benchFile(name);
    for (auto _ : state) {
        if (!writeFile(samples, 44100, out)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(samples.size() * 2));
    state.counters["x_realtime"]
        = benchmark::Counter(double(state.iterations()) * TenMinutes, benchmark::Counter::kIsRate);
    std::filesystem::remove(out);
}
BENCHMARK_CAPTURE(BM_Write, wav, "tamrix-bench-write.wav")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Write, flac, "tamrix-bench-write.flac")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadAt44100(benchmark::State &state)
{
    const std::string in = benchFile("tamrix-bench-read-48000.wav");
    if (!writeFile(music(TenMinutes, 48000), 48000, in)) {
        state.SkipWithError("cannot write the source");
        return;
    }
    for (auto _ : state) {
        if (!readFile(in, 44100, nullptr)) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.counters["x_realtime"]
        = benchmark::Counter(double(state.iterations()) * TenMinutes, benchmark::Counter::kIsRate);
    std::filesystem::remove(in);
}
BENCHMARK(BM_ReadAt44100)->Unit(benchmark::kMillisecond)->UseRealTime();

bool makeRaw(const std::string &path, double seconds)
{
    const auto samples = music(seconds, 44100);
    std::ofstream out(path, std::ios::binary);
    return bool(out.write(reinterpret_cast<const char *>(samples.data()),
                          std::streamsize(samples.size() * 2)));
}

std::vector<int16_t> loadRaw(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples(std::filesystem::file_size(path) / 2);
    in.read(reinterpret_cast<char *>(samples.data()), std::streamsize(samples.size() * 2));
    return samples;
}

template<typename Work> int timed(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    const bool done = work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0)
        return makeRaw(argv[2], std::atof(argv[3])) ? 0 : 1;
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        // Loading the raw input is timed too, as sox's reading of it is.
        return timed([&] { return writeFile(loadRaw(argv[2]), std::atoi(argv[3]), argv[4]); });
    }
    if (argc == 5 && std::strcmp(argv[1], "--read") == 0) {
        return timed([&] {
            std::FILE *out = std::fopen(argv[4], "wb");
            const bool read = out && readFile(argv[2], std::atoi(argv[3]), out);
            return (out && std::fclose(out) == 0) && read;
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
