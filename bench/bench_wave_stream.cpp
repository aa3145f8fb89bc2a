// Streaming costs of the wave service, on the virtual sound card and, through PortAudio, on a
// private PulseAudio server's null sink (bench/wave_sound.sh starts one and runs this program as
// its client; without it the PortAudio cases are left out, so nothing plays on a real device).
//
// OutputCpu: an open output stream of 8 headers of 31 ms, kept fed by a loop that sleeps in
// waitForCompletion; "cpu_percent" is the CPU time of the whole process (every thread, from
// getrusage) over the wall time.
// RoundTrip: output and input streams started as an overdub starts them (output paused and
// primed, input started, output restarted) with a tone from the first output frame on;
// "delay_ms" is where the tone begins in the recording, "underruns" and "overruns" the counts of
// both streams over the run.
// On PortAudio, "device_xruns" counts the periods in which the device itself ran dry or
// overflowed because the machine ran the callback too late.

#include "wave/WaveService.h"
#include "wave/portaudio/PortAudioWaveService.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t Size = sizeof(WAVEHDR);
constexpr uint32_t Rate = 44100;
constexpr double Amplitude = 16384;
constexpr auto RunTime = 5s;

enum Backend { Virtual, PortAudio };

std::unique_ptr<WaveService> createService(Backend backend)
{
    return backend == Virtual ? createVirtualWaveService(true) : createPortAudioWaveService();
}

WAVEFORMATEX monoFormat()
{
    WAVEFORMATEX format;
    format.nChannels = 1;
    format.nSamplesPerSec = Rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = Rate * 2;
    return format;
}

// The device's own dropouts of the streams of a PortAudio service (0 on the virtual card).
double deviceXruns(WaveService &service, std::initializer_list<uint32_t> handles)
{
    auto *portAudio = dynamic_cast<PortAudioWaveService *>(&service);
    uint64_t count = 0;
    for (const uint32_t handle : handles)
        count += portAudio ? portAudio->deviceXrunCount(handle) : 0;
    return double(count);
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One header with its own data, which stays put while the header is prepared.
struct Buffer
{
    explicit Buffer(size_t frames)
        : samples(frames)
    {
        header.lpData = reinterpret_cast<char *>(samples.data());
        header.dwBufferLength = uint32_t(frames * 2);
    }
    bool done() const { return (header.dwFlags.load() & WHDR_DONE) != 0; }

    std::vector<int16_t> samples;
    WAVEHDR header;
};

// One second of a 1 kHz tone: a whole number of periods, so it repeats without a seam.
std::vector<int16_t> toneSecond()
{
    std::vector<int16_t> tone(Rate);
    const double step = 2 * std::numbers::pi * 1000 / Rate;
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(Amplitude * std::sin(step * double(i))));
    return tone;
}

// The output side of a run: a ring of headers filled with a continuous 1 kHz tone. Filling is
// a copy, as the engine's mixing is, so the figures are those of the streaming.
class ToneOutput
{
public:
    ToneOutput(size_t count, size_t frames)
        : tone_(toneSecond())
    {
        for (size_t i = 0; i < count; ++i)
            ring_.push_back(std::make_unique<Buffer>(frames));
    }

    bool open(WaveService &service, const WAVEFORMATEX &format)
    {
        if (service.waveOutOpen(&handle_, WAVE_MAPPER, &format) != MMSYSERR_NOERROR)
            return false;
        for (auto &buffer : ring_)
            service.waveOutPrepareHeader(handle_, &buffer->header, Size);
        return true;
    }
    void writeAll(WaveService &service)
    {
        for (auto &buffer : ring_)
            write(service, *buffer);
    }
    // Refills and writes again every header the device gave back, oldest first.
    void refill(WaveService &service)
    {
        while (ring_[next_]->done()) {
            write(service, *ring_[next_]);
            next_ = (next_ + 1) % ring_.size();
        }
    }
    void close(WaveService &service)
    {
        service.waveOutReset(handle_);
        for (auto &buffer : ring_)
            service.waveOutUnprepareHeader(handle_, &buffer->header, Size);
        service.waveOutClose(handle_);
    }
    HWAVEOUT handle() const { return handle_; }

private:
    void write(WaveService &service, Buffer &buffer)
    {
        for (size_t done = 0; done < buffer.samples.size();) {
            const size_t n = std::min(buffer.samples.size() - done, tone_.size() - at_);
            std::memcpy(&buffer.samples[done], &tone_[at_], n * 2);
            done += n;
            at_ = (at_ + n) % tone_.size();
        }
        service.waveOutWrite(handle_, &buffer.header, Size);
    }

    const std::vector<int16_t> tone_;
    std::vector<std::unique_ptr<Buffer>> ring_;
    size_t next_ = 0;
    size_t at_ = 0; // next frame of the tone
    HWAVEOUT handle_ = 0;
};

// The input side of a run: a ring of headers whose contents are kept in order.
class Recorder
{
public:
    Recorder(size_t count, size_t frames)
    {
        for (size_t i = 0; i < count; ++i)
            ring_.push_back(std::make_unique<Buffer>(frames));
    }

    bool open(WaveService &service, const WAVEFORMATEX &format)
    {
        if (service.waveInOpen(&handle_, WAVE_MAPPER, &format) != MMSYSERR_NOERROR)
            return false;
        for (auto &buffer : ring_) {
            service.waveInPrepareHeader(handle_, &buffer->header, Size);
            service.waveInAddBuffer(handle_, &buffer->header, Size);
        }
        return true;
    }
    void collect(WaveService &service)
    {
        while (ring_[next_]->done()) {
            Buffer &buffer = *ring_[next_];
            const size_t count = buffer.header.dwBytesRecorded.load() / 2;
            recording_.insert(recording_.end(), buffer.samples.begin(),
                              buffer.samples.begin() + std::ptrdiff_t(count));
            service.waveInAddBuffer(handle_, &buffer.header, Size);
            next_ = (next_ + 1) % ring_.size();
        }
    }
    void close(WaveService &service)
    {
        service.waveInReset(handle_);
        for (auto &buffer : ring_)
            service.waveInUnprepareHeader(handle_, &buffer->header, Size);
        service.waveInClose(handle_);
    }
    HWAVEIN handle() const { return handle_; }
    // Frames recorded before the tone reached a quarter of its amplitude.
    size_t toneOnset() const
    {
        for (size_t i = 0; i < recording_.size(); ++i) {
            if (std::abs(int(recording_[i])) >= Amplitude / 4)
                return i;
        }
        return recording_.size();
    }

private:
    std::vector<std::unique_ptr<Buffer>> ring_;
    std::vector<int16_t> recording_;
    size_t next_ = 0;
    HWAVEIN handle_ = 0;
};

void OutputCpu(benchmark::State &state, Backend backend)
{
    auto service = createService(backend);
    const WAVEFORMATEX format = monoFormat();
    for (auto _ : state) {
        ToneOutput output(8, Rate * 31 / 1000);
        if (!output.open(*service, format)) {
            state.SkipWithError("the output device did not open");
            return;
        }
        output.writeAll(*service);
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < RunTime) {
            service->waitForCompletion(1s);
            output.refill(*service);
        }
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        const double cpu = cpuSeconds() - cpuBefore;
        state.SetIterationTime(wall.count());
        state.counters["cpu_percent"] = 100 * cpu / wall.count();
        state.counters["underruns"] = double(service->underrunCount(output.handle()));
        if (backend == PortAudio)
            state.counters["device_xruns"] = deviceXruns(*service, {output.handle()});
        output.close(*service);
    }
}

// An output stream opened with the default buffer settings (8 buffers holding 2 s at 32000 Hz,
// 8000 frames a header) and left idle: what a stream costs while the engine waits. Timed, as an
// overdub's streams are, its periods are shorter.
void IdleOutputCpu(benchmark::State &state, bool timed)
{
    auto service = createService(PortAudio);
    WAVEFORMATEX format = monoFormat();
    format.nSamplesPerSec = 32000;
    format.nAvgBytesPerSec = 64000;
    service->setBufferHint({8000, 8, timed});
    for (auto _ : state) {
        HWAVEOUT handle = 0;
        if (service->waveOutOpen(&handle, WAVE_MAPPER, &format) != MMSYSERR_NOERROR) {
            state.SkipWithError("the output device did not open");
            return;
        }
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < RunTime)
            service->waitForCompletion(1s);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        state.counters["cpu_percent"] = 100 * (cpuSeconds() - cpuBefore) / wall.count();
        service->waveOutClose(handle);
    }
}

// A tone played into the null sink and recorded back from its monitor: the delay through the two
// streams and what they cost, with the buffers given as the arguments.
void RoundTrip(benchmark::State &state)
{
    auto service = createService(PortAudio);
    const size_t count = size_t(state.range(0));
    const size_t frames = size_t(state.range(1)) * Rate / 1000;
    const WAVEFORMATEX format = monoFormat();
    // Buffered as an overdub with these buffers would be.
    service->setBufferHint({static_cast<uint32_t>(frames), static_cast<uint32_t>(count), true});
    for (auto _ : state) {
        ToneOutput output(count, frames);
        Recorder input(count, frames);
        if (!output.open(*service, format) || !input.open(*service, format)) {
            state.SkipWithError("the devices did not open");
            return;
        }
        service->waveOutPause(output.handle());
        output.writeAll(*service);
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        service->waveInStart(input.handle());
        service->waveOutRestart(output.handle());
        while (std::chrono::steady_clock::now() - start < RunTime) {
            service->waitForCompletion(1s);
            output.refill(*service);
            input.collect(*service);
        }
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(wall.count());
        state.counters["delay_ms"] = 1000.0 * double(input.toneOnset()) / Rate;
        state.counters["underruns"] = double(service->underrunCount(output.handle()));
        state.counters["overruns"] = double(service->overrunCount(input.handle()));
        state.counters["cpu_percent"] = 100 * (cpuSeconds() - cpuBefore) / wall.count();
        state.counters["device_xruns"] = deviceXruns(*service, {output.handle(), input.handle()});
        output.close(*service);
        input.close(*service);
    }
}

void registerBenchmarks()
{
    auto once = [](benchmark::internal::Benchmark *b) {
        b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    once(benchmark::RegisterBenchmark("OutputCpu/virtual_card", OutputCpu, Virtual));
    // PortAudio plays on the default device: only on the private server, never on a real one.
    if (std::getenv("TAMRIX_PULSE_DIR") == nullptr) {
        std::cerr << "The PortAudio cases need the private sound server: bench/wave_sound.sh BUILD"
                  << std::endl;
        return;
    }
    once(benchmark::RegisterBenchmark("OutputCpu/pulse_null_sink", OutputCpu, PortAudio));
    once(benchmark::RegisterBenchmark("IdleOutputCpu/default_buffers", IdleOutputCpu, false));
    once(benchmark::RegisterBenchmark("IdleOutputCpu/default_buffers_timed", IdleOutputCpu, true));
    once(benchmark::RegisterBenchmark("RoundTrip", RoundTrip)
             ->ArgNames({"buffers", "ms"})
             ->Args({8, 31})
             ->Args({32, 3}));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
