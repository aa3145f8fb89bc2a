// What the undo journal costs: an overdub of tracks 3 and 4 of a ten-minute eight-track recording
// at 44100 Hz (TAMRIX_BENCH_UNDO_MINUTES changes the length), without and with the journal, as
// fast as the run goes (the virtual card steps one buffer at every yield of the run); then the
// undo of the journaled overdub; and a real-time overdub with the journal, which must lose no
// sound (TAMRIX_BENCH_UNDO_REALTIME_SECONDS, default 60).
//
// Counters: cpu_s (user and system time of the process), wall_s, written_mb and read_mb (bytes
// the process handed to write and read calls, from /proc/self/io), journal_mb (what the step
// keeps on disk); for the real-time run cpu_percent, overruns and underruns.

#include "engine/OvWaveMultitrack.h"
#include "engine/undo/UndoJournal.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int Tracks = 8;
constexpr int Rate = 44100;

// Steps the card by one buffer at every yield: the run never waits for real time.
class SteppingHost : public EngineHost
{
public:
    SteppingHost(VirtualWaveService &card, size_t frames)
        : card_(card)
        , frames_(frames)
    {
    }
    void yield(std::chrono::milliseconds) override { card_.advance(frames_); }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        std::cerr << "bench_undo: " << text << '\n';
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }

private:
    VirtualWaveService &card_;
    size_t frames_;
};

struct Usage
{
    double cpu = 0;
    double wall = 0;
    double readBytes = 0;
    double writtenBytes = 0;
};

Usage usageNow()
{
    Usage u;
    rusage r {};
    ::getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    u.cpu = seconds(r.ru_utime) + seconds(r.ru_stime);
    u.wall = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        double value = 0;
        io >> value;
        if (key == "rchar:") {
            u.readBytes = value;
        } else if (key == "wchar:") {
            u.writtenBytes = value;
        }
    }
    return u;
}

void report(benchmark::State &state, const Usage &from, const Usage &to)
{
    state.counters["cpu_s"] = to.cpu - from.cpu;
    state.counters["wall_s"] = to.wall - from.wall;
    state.counters["read_mb"] = (to.readBytes - from.readBytes) / 1e6;
    state.counters["written_mb"] = (to.writtenBytes - from.writtenBytes) / 1e6;
}

int64_t minutes()
{
    const char *value = std::getenv("TAMRIX_BENCH_UNDO_MINUTES");
    const int64_t m = value != nullptr ? std::atoll(value) : 0;
    return m > 0 ? m : 10;
}

fs::path benchFolder()
{
    return fs::temp_directory_path() / ("tamrix-bench-undo-" + std::to_string(::getpid()));
}

// The recording, made once: noise on every track.
std::string recording()
{
    const fs::path path = benchFolder() / "ten-minutes.ovw";
    if (fs::exists(path)) {
        return path.string();
    }
    fs::create_directories(benchFolder());
    VirtualWaveService none(VirtualConfig {}, VirtualDriver::Pacing::Manual);
    SteppingHost host(none, 0);
    OvWaveMultitrack maker(host);
    maker.setRecordingFileName(path.string());
    maker.setNoOfTracks(Tracks);
    maker.setSampleRate(Rate);
    maker.CreateFile();
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(std::string(3000 - WaveFileHeader::Size, '\0').data(), 3000 - WaveFileHeader::Size);
    std::mt19937 random(1);
    std::vector<int16_t> second(size_t(Rate) * Tracks);
    for (int64_t s = 0; s < minutes() * 60; ++s) {
        for (int16_t &v : second) {
            v = int16_t(random());
        }
        out.write(reinterpret_cast<const char *>(second.data()),
                  std::streamsize(second.size() * 2));
    }
    return path.string();
}

void overdub(benchmark::State &state, bool journal)
{
    const std::string path = recording();
    fs::remove_all(UndoJournal::folderOf(path));
    VirtualConfig config;
    config.input = VirtualConfig::Input::Tone;
    VirtualWaveService card(config, VirtualDriver::Pacing::Manual);
    SteppingHost host(card, Rate / 4);
    OvWaveMultitrack engine(host, &card);
    engine.setRecordingFileName(path);
    engine.LoadWaveFileHeader();
    engine.setTimeSlice(2);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(2);
    engine.setWindowsFileBuffering(true);
    engine.setRecordMode(2);
    for (int t = 1; t <= Tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
        engine.setTrackRecordSetting(t, t == 3 || t == 4 ? -1 : 0);
    }
    engine.setUndoBudget(journal ? int64_t {16} << 30 : 0);
    engine.Setup();
    engine.runState().goAhead(RunKind::Overdub);
    const Usage from = usageNow();
    if (!engine.EditWave()) {
        state.SkipWithError("the overdub failed");
        return;
    }
    report(state, from, usageNow());
    uintmax_t kept = 0;
    for (const UndoStep &step : UndoJournal(path).steps()) {
        kept += uintmax_t(step.bytes);
    }
    state.counters["journal_mb"] = double(kept) / 1e6;
}

void BM_Overdub(benchmark::State &state)
{
    for (auto _ : state) {
        overdub(state, state.range(0) != 0);
    }
}

void BM_UndoOfTheOverdub(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        overdub(state, true);
        state.ResumeTiming();
        const Usage from = usageNow();
        std::string error;
        if (!UndoJournal(recording()).undo(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        report(state, from, usageNow());
    }
}

// The card as the program's run uses it in real time, noting what it lost at the run's first
// reset: each input overrun and output underrun would be an audible gap.
class CountingCard : public VirtualWaveService
{
public:
    using VirtualWaveService::VirtualWaveService;

    MMRESULT waveInOpen(HWAVEIN *handle, int id, const WAVEFORMATEX *format) override
    {
        const MMRESULT rc = VirtualWaveService::waveInOpen(handle, id, format);
        input_ = rc == MMSYSERR_NOERROR ? *handle : 0;
        return rc;
    }
    MMRESULT waveOutOpen(HWAVEOUT *handle, int id, const WAVEFORMATEX *format) override
    {
        const MMRESULT rc = VirtualWaveService::waveOutOpen(handle, id, format);
        output_ = rc == MMSYSERR_NOERROR ? *handle : 0;
        return rc;
    }
    MMRESULT waveInReset(HWAVEIN handle) override
    {
        count();
        return VirtualWaveService::waveInReset(handle);
    }
    MMRESULT waveOutReset(HWAVEOUT handle) override
    {
        count();
        return VirtualWaveService::waveOutReset(handle);
    }

    uint64_t overruns = 0;
    uint64_t underruns = 0;

private:
    void count()
    {
        if (!counted_) {
            counted_ = true;
            overruns = input_ != 0 ? overrunCount(input_) : 0;
            underruns = output_ != 0 ? underrunCount(output_) : 0;
        }
    }

    bool counted_ = false;
    HWAVEIN input_ = 0;
    HWAVEOUT output_ = 0;
};

// Sleeps on the card until a buffer comes back, as the program's hosts do; presses STOP at the
// deadline.
class RealTimeHost : public EngineHost
{
public:
    RealTimeHost(WaveService &card, Clock::time_point deadline)
        : card_(card)
        , deadline_(deadline)
    {
    }
    void yield(std::chrono::milliseconds maxSleep) override
    {
        if (engine != nullptr && Clock::now() >= deadline_) {
            engine->runState().userStop();
        }
        card_.waitForCompletion(maxSleep);
    }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        std::cerr << "bench_undo: " << text << '\n';
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }

    OvWaveMultitrack *engine = nullptr;

private:
    WaveService &card_;
    Clock::time_point deadline_;
};

double realTimeSeconds()
{
    const char *value = std::getenv("TAMRIX_BENCH_UNDO_REALTIME_SECONDS");
    const double seconds = value != nullptr ? std::atof(value) : 0.0;
    return seconds > 0 ? seconds : 60.0;
}

// The journal in a real-time overdub with the creation defaults (2 s in 8 buffers, 2 to a block,
// write-through): overruns and underruns must stay 0.
void BM_OverdubRealTimeWithTheJournal(benchmark::State &state)
{
    for (auto _ : state) {
        const std::string path = recording();
        fs::remove_all(UndoJournal::folderOf(path));
        VirtualConfig config;
        config.input = VirtualConfig::Input::Tone;
        CountingCard card(config);
        const auto seconds = std::chrono::duration<double>(realTimeSeconds());
        RealTimeHost host(card,
                          Clock::now() + std::chrono::duration_cast<Clock::duration>(seconds));
        OvWaveMultitrack engine(host, &card);
        host.engine = &engine;
        engine.setRecordingFileName(path);
        engine.LoadWaveFileHeader();
        engine.setTimeSlice(2);
        engine.setNoOfBuffers(8);
        engine.setBlockSize(2);
        engine.setWindowsFileBuffering(false);
        engine.setRecordMode(2);
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
            engine.setTrackRecordSetting(t, t == 3 || t == 4 ? -1 : 0);
        }
        engine.setUndoBudget(int64_t {16} << 30);
        engine.Setup();
        engine.runState().goAhead(RunKind::Overdub);
        const Usage from = usageNow();
        if (!engine.EditWave()) {
            state.SkipWithError("the overdub failed");
            break;
        }
        const Usage to = usageNow();
        report(state, from, to);
        state.counters["cpu_percent"] = 100.0 * (to.cpu - from.cpu) / (to.wall - from.wall);
        state.counters["overruns"] = double(card.overruns);
        state.counters["underruns"] = double(card.underruns);
    }
}

BENCHMARK(BM_Overdub)->Arg(0)->Arg(1)->ArgName("journal")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OverdubRealTimeWithTheJournal)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_UndoOfTheOverdub)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// The ten-minute recording is shared by every benchmark here and goes once all have run.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchFolder());
    return 0;
}
