// The waveform window's redraw: reading the stretch shown and folding it into pixel columns,
// alone and with the drawing, in a short recording and far into a very long one. The cost should
// follow the width of the window, never the length of the recording.

#include "dialogs/fWaveform.h"
#include "dialogs/fWaveformFile.h"
#include "dialogs/fWaveformGeometry.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int tracks = 8;
constexpr int rate = 44100;
// Sample data begins at this offset: the writers below seek to it, and each read passes it on as
// part of the file's layout.
constexpr int64_t headerBytes = 3000;

class BenchHost : public EngineHost
{
public:
    void yield(std::chrono::milliseconds maxSleep) override
    {
        std::this_thread::sleep_for(maxSleep);
    }
    MessageResult messageBox(const std::string &, MessageButtons) override
    {
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }
};

// The process id in the name keeps two runs at the same time from writing over each other's
// recordings.
std::string benchPath(const char *name)
{
    return (std::filesystem::temp_directory_path()
            / (std::string("tamrix-bench-") + name + "-" + std::to_string(::getpid()) + ".ovw"))
        .string();
}

// A recording of `seconds` of eight tracks of busy sound, written through the engine's header.
std::string writeRecording(BenchHost &host, const char *name, int seconds)
{
    const std::string path = benchPath(name);
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(tracks);
    engine.setSampleRate(rate);
    engine.CreateFile();
    // Opened with "r+b" because "wb" would cut away the header that CreateFile has just written.
    FILE *file = std::fopen(path.c_str(), "r+b");
    std::fseek(file, headerBytes, SEEK_SET);
    std::vector<int16_t> second(static_cast<size_t>(rate * tracks));
    uint32_t noise = 12345;
    for (int s = 0; s < seconds; ++s) {
        for (int16_t &sample : second) {
            // The unsigned state wraps by definition and carries on from one second to the next,
            // so the seconds differ. The sample is taken from the top 16 bits, as the low bits of
            // such a generator repeat after a short period.
            noise = noise * 1664525u + 1013904223u;
            sample = static_cast<int16_t>(noise >> 16);
        }
        std::fwrite(second.data(), sizeof(int16_t), second.size(), file);
    }
    std::fclose(file);
    return path;
}

// Ten hours of eight tracks (about 25 GB) that take no disk space: a sparse file whose last
// minutes hold sound.
std::string writeLongSparseRecording(BenchHost &host)
{
    const std::string path = writeRecording(host, "long", 0);
    const int64_t frames = int64_t {rate} * 3600 * 10;
    // 1,587,600,000 frames of 16 bytes make 25,401,600,000 bytes, far beyond an int, hence the
    // 64-bit frame count. Growing the file leaves a hole that reads as zeros.
    std::filesystem::resize_file(path, headerBytes + frames * tracks * 2);
    FILE *file = std::fopen(path.c_str(), "r+b");
    std::vector<int16_t> tail(static_cast<size_t>(rate * tracks * 60), 1000);
    std::fseek(file, static_cast<long>(headerBytes + (frames - rate * 60) * tracks * 2), SEEK_SET);
    std::fwrite(tail.data(), sizeof(int16_t), tail.size(), file);
    std::fclose(file);
    return path;
}

void readStretches(benchmark::State &state, const std::string &path, int64_t frames,
                   int64_t firstStart)
{
    WaveformFile file;
    std::string error;
    file.open(path, error);
    const int width = static_cast<int>(state.range(0));
    // Worked out once, outside the timed loop. Only the start moves between reads, so each
    // iteration folds the same number of frames into the same number of columns.
    const WaveformGeometry::Scale scale
        = WaveformGeometry::stretchScale(firstStart, WaveformGeometry::FramesPerScreen, width);
    const int64_t shown = scale.frames;
    WaveformColumns columns;
    int64_t start = firstStart;
    for (auto _ : state) {
        if (!file.readColumns({tracks, tracks, headerBytes}, {start, scale.frames, scale.columns},
                              columns, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(columns.span(1, 0));
        // Moving on by seven screens makes successive reads touch different parts of the file. The
        // start goes back to firstStart before a stretch could run past the last frame.
        start += WaveformGeometry::FramesPerScreen * 7;
        if (start + WaveformGeometry::FramesPerScreen > frames) {
            start = firstStart;
        }
    }
    state.SetItemsProcessed(state.iterations() * shown);
    state.counters["stretches_per_s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadStretch(benchmark::State &state)
{
    BenchHost host;
    const std::string path = writeRecording(host, "short", 30);
    readStretches(state, path, int64_t {rate} * 30, 1);
    std::filesystem::remove(path);
}
// The arguments are window widths in pixels. Real time is reported because waiting for the file
// system uses no CPU time.
BENCHMARK(BM_ReadStretch)->Arg(240)->Arg(1000)->Arg(4000)->Arg(22050)->UseRealTime();

void BM_ReadStretchTenHoursIn(benchmark::State &state)
{
    BenchHost host;
    const std::string path = writeLongSparseRecording(host);
    const int64_t frames = int64_t {rate} * 3600 * 10;
    // Starting 50 seconds before the end lands 10 seconds into the written last minute, so the
    // first reads meet stored samples and not the hole.
    readStretches(state, path, frames, frames - int64_t {rate} * 50);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadStretchTenHoursIn)->Arg(240)->Arg(1000)->UseRealTime();

// A scroll of the window: the engine's start mark, the read, the ruler and the strips.
void BM_ScrollAndRedraw(benchmark::State &state)
{
    BenchHost host;
    const std::string path = writeRecording(host, "window", 30);
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(path);
    engine.LoadWaveFileHeader();
    auto *window = new fWaveform([&engine] { return &engine; });
    window->show();
    window->resize(static_cast<int>(state.range(0)), 480);
    // Handles the events pending from show and resize now, so that their cost stays out of the
    // first iteration.
    QApplication::processEvents();
    int value = 1;
    for (auto _ : state) {
        // Runs 2, 3, up to 999, then 1 again. The value differs from the one before each time,
        // which matters because a scroll bar signals nothing when set to the value it already has.
        value = value % 999 + 1;
        window->Position()->setValue(value);
    }
    // The window's callback refers to the local engine, so the window has to go before the engine
    // does.
    delete window;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ScrollAndRedraw)->Arg(320)->Arg(1280)->Arg(2560)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Lets the benchmarks run without a display, unless the caller chose a platform. It has to
    // come before QApplication, whose constructor loads the platform plugin.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
