// The whole-song waveform: drawing an hour of eight tracks at 44100 Hz once its summary exists
// (the goal is at most 50 ms a redraw), and making the summary, against reading the same file
// with nothing done to it, from the page cache and from the disk itself (O_DIRECT).

#include "dialogs/WaveformSummary.h"
#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/fWaveform.h"
#include "dialogs/fWaveformGeometry.h"
#include "dialogs/fWaveformPainting.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/PosixFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int tracks = 8;
constexpr int rate = 44100;
constexpr int64_t headerBytes = 3000;
constexpr int64_t hourFrames = int64_t {rate} * 3600;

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

// The summary of an hour of busy sound, made up in memory.
const WaveformSummary &hourSummary()
{
    static const WaveformSummary summary = [] {
        WaveformSummary made(tracks, hourFrames);
        std::mt19937 random(1);
        std::uniform_int_distribution<int> level(0, 30000);
        for (SampleRange &r : made.fineData()) {
            r = {static_cast<int16_t>(-level(random)), static_cast<int16_t>(level(random))};
        }
        made.deriveCoarse();
        return made;
    }();
    return summary;
}

// Folding alone: the summary's share of a redraw.
void BM_WholeHourFold(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const WaveformGeometry::Scale scale
        = WaveformGeometry::summaryScale(1, hourFrames, width, WaveformSummary::FineFrames);
    WaveformColumns folded;
    for (auto _ : state) {
        hourSummary().fold(scale, folded);
        benchmark::DoNotOptimize(folded.span(1, 0));
    }
}
BENCHMARK(BM_WholeHourFold)->Arg(1000)->Arg(1920)->Unit(benchmark::kMillisecond);

// Folding the hour into the columns of a window `range(0)` pixels wide and drawing the strips.
void BM_WholeHourFoldAndPaint(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = 600;
    const WaveformGeometry::Scale scale
        = WaveformGeometry::summaryScale(1, hourFrames, width, WaveformSummary::FineFrames);
    QImage image(width, height, QImage::Format_RGB32);
    WaveformColumns folded;
    for (auto _ : state) {
        hourSummary().fold(scale, folded);
        image.fill(WaveformPainting::graphBackground);
        QPainter painter(&image);
        WaveformPainting::paintStrips(painter, WaveformGeometry::strips(height, tracks), folded,
                                      width);
    }
}
BENCHMARK(BM_WholeHourFoldAndPaint)->Arg(1000)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

// The window itself on an hour-long recording (a sparse file), zoomed out to the whole of it:
// each iteration is one redraw, strips and ruler, after the summary has been made.
void BM_WholeHourWindowRedraw(benchmark::State &state)
{
    QTemporaryDir dir;
    BenchHost host;
    OvWaveMultitrack engine(host);
    const std::string path = dir.filePath(QStringLiteral("hour.ovw")).toStdString();
    engine.setRecordingFileName(path);
    engine.setNoOfTracks(tracks);
    engine.setSampleRate(rate);
    engine.CreateFile();
    std::filesystem::resize_file(path, headerBytes + hourFrames * tracks * 2);
    engine.LoadWaveFileHeader();

    auto *window
        = new fWaveform([&engine] { return &engine; }, dir.filePath(QStringLiteral("cache")));
    QEventLoop loop;
    QObject::connect(window->summaryBuilder(), &WaveformSummaryBuilder::ready, &loop,
                     &QEventLoop::quit);
    QObject::connect(window->summaryBuilder(), &WaveformSummaryBuilder::failed, &loop,
                     &QEventLoop::quit);
    window->show();
    const int width = static_cast<int>(state.range(0));
    window->resize(width, 700);
    loop.exec();
    if (!window->summaryBuilder()->summary()) {
        state.SkipWithError("no summary");
        delete window;
        return;
    }
    while (!window->showsWholeRecording()) {
        window->zoomOut();
    }
    bool wider = false;
    for (auto _ : state) {
        // A width change of one pixel lays the window out and redraws it whole.
        wider = !wider;
        window->resize(width + (wider ? 1 : 0), 700);
    }
    delete window;
}
BENCHMARK(BM_WholeHourWindowRedraw)
    ->Arg(1000)
    ->Arg(1920)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// A file that is removed when the program ends, however the benchmarks left it.
class RemovedAtExit
{
public:
    explicit RemovedAtExit(std::string path)
        : path_(std::move(path))
    {
    }
    RemovedAtExit(const RemovedAtExit &) = delete;
    RemovedAtExit &operator=(const RemovedAtExit &) = delete;
    ~RemovedAtExit()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Writes `megabytes` of noise after an empty header into a new file at `path`.
std::string writeNoise(std::string path, int megabytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    std::vector<char> header(headerBytes, 0);
    std::fwrite(header.data(), 1, header.size(), file);
    std::vector<int16_t> block(1 << 20);
    uint32_t noise = 99;
    for (int m = 0; m < megabytes / 2; ++m) {
        for (int16_t &s : block) {
            noise = noise * 1664525u + 1013904223u;
            s = static_cast<int16_t>(noise >> 16);
        }
        std::fwrite(block.data(), 2, block.size(), file);
    }
    std::fclose(file);
    return path;
}

// A recording of `megabytes` of noise, written once and shared by the reading benchmarks. The
// static owns the file, so it goes when the program ends.
const std::string &noiseRecording(int megabytes)
{
    static const RemovedAtExit recording(
        writeNoise((std::filesystem::temp_directory_path()
                    / ("tamrix-bench-summary-" + std::to_string(::getpid()) + ".ovw"))
                       .string(),
                   megabytes));
    return recording.path();
}

constexpr int noiseMegabytes = 512;

int64_t noiseFrames()
{
    return (int64_t {noiseMegabytes} << 20) / (tracks * 2);
}

void BM_SummaryBuild(benchmark::State &state)
{
    const std::string &path = noiseRecording(noiseMegabytes);
    PosixFile file = PosixFile::openForReading(path);
    WaveformSummary summary;
    std::string error;
    for (auto _ : state) {
        if (!summariseRecording(file.fd(), {tracks, tracks, headerBytes}, noiseFrames(), summary,
                                error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * noiseFrames() * tracks * 2);
}
BENCHMARK(BM_SummaryBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading alone, in the summary's chunks: from the page cache (as the summary was measured)
// and, with O_DIRECT, from the disk, the speed the summary has to keep up with.
void readOnly(benchmark::State &state, int flags)
{
    const std::string &path = noiseRecording(noiseMegabytes);
    const int fd = ::open(path.c_str(), O_RDONLY | flags);
    if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    const size_t chunk = 4 << 20;
    void *buffer = std::aligned_alloc(4096, chunk);
    const int64_t total = noiseFrames() * tracks * 2;
    for (auto _ : state) {
        for (int64_t at = 0; at < total; at += static_cast<int64_t>(chunk)) {
            // O_DIRECT reads whole blocks from an aligned offset: the header is read along.
            if (::pread(fd, buffer, chunk, at) < 0) {
                state.SkipWithError("read failed");
                break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
    std::free(buffer);
    ::close(fd);
}

void BM_ReadFromPageCache(benchmark::State &state)
{
    readOnly(state, 0);
}
BENCHMARK(BM_ReadFromPageCache)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFromDisk(benchmark::State &state)
{
    readOnly(state, O_DIRECT);
}
BENCHMARK(BM_ReadFromDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
