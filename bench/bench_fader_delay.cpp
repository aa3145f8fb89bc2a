// Fader to ear: how long after a fader moves during playback its sound is heard. Every track
// plays silent (fader at the bottom) until one second in, when every fader goes to the top; the
// delay runs from that moment to when the first frame mixed with the new gains reaches the
// converter, as the output stream's clock tells it (the device's own latency included).
// "delay_ms" is that delay. Cases: the virtual card and the PortAudio default device (through
// the private PulseAudio server when run by bench/wave_sound.sh bench_fader_delay), at the
// default settings (2 s in 8 buffers) and the shortest (0.1 s in 32 buffers).

#include "bench_mixdown_recording.h"
#include "wave/OutputMix.h"
#include "wave/portaudio/PortAudioWaveService.h"
#include "wave/virtual/VirtualWaveService.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

namespace {

using SteadyClock = std::chrono::steady_clock;

double steadySeconds()
{
    return std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
}

// Passes the mix through and notes the first period that is not silent: the stream's frame
// where the sound begins and when that period was rendered.
class SoundWatch : public OutputMix
{
public:
    size_t sourceFrameBytes() const noexcept override { return inner->sourceFrameBytes(); }
    void mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept override
    {
        inner->mix(source, out, frames);
    }
    size_t finishPeriod(unsigned char *out, size_t frames, uint64_t firstFrame) noexcept override
    {
        const size_t added = inner->finishPeriod(out, frames, firstFrame);
        if (found.load(std::memory_order_acquire))
            return added;
        const auto *samples = reinterpret_cast<const int16_t *>(out);
        for (size_t i = 0; i < frames * channels; ++i) {
            if (samples[i] != 0) {
                frame = firstFrame + i / channels;
                renderedAt = steadySeconds();
                found.store(true, std::memory_order_release);
                return added;
            }
        }
        return added;
    }

    OutputMix *inner = nullptr;
    size_t channels = 2;
    uint64_t frame = 0;
    double renderedAt = 0;
    std::atomic<bool> found {false};
};

template<typename Service> class Watched : public Service
{
public:
    using Service::Service;
    bool setOutputMix(HWAVEOUT handle, OutputMix *mix) override
    {
        watch.inner = mix;
        output = handle;
        return Service::setOutputMix(handle, mix != nullptr ? &watch : nullptr);
    }
    SoundWatch watch;
    HWAVEOUT output = 0;
};

// Moves the faders one second in and keeps the output's clock stamps.
class FaderHost : public benchrun::Host
{
public:
    FaderHost(WaveService &service, OvWaveMultitrack *&engine, HWAVEOUT &output)
        : Host(&service)
        , service_(service)
        , engine_(engine)
        , output_(output)
    {
        stamps.reserve(1 << 16);
    }
    void yield(std::chrono::milliseconds maxSleep) override
    {
        if (movedAt == 0 && SteadyClock::now() - start_ > std::chrono::seconds(1)) {
            for (int t = 1; t <= benchrun::tracks; ++t)
                engine_->setTrackPlaybackVolume(t, 0);
            movedAt = steadySeconds();
        }
        service_.takeClockStamps(output_, stamps);
        Host::yield(std::min(maxSleep, std::chrono::milliseconds(5)));
    }
    double movedAt = 0;
    std::vector<ClockStamp> stamps;

private:
    WaveService &service_;
    OvWaveMultitrack *&engine_;
    HWAVEOUT &output_;
    SteadyClock::time_point start_ = SteadyClock::now();
};

template<typename Service>
void faderDelay(benchmark::State &state, Service &service, float timeSlice, int buffers)
{
    const std::string path
        = (std::filesystem::temp_directory_path() / "tamrix-bench-fader.ovw").string();
    if (!benchrun::writeRecording(path, 4.0)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    double delay = -1;
    for (auto _ : state) {
        OvWaveMultitrack *engine = nullptr;
        FaderHost host(service, engine, service.output);
        OvWaveMultitrack e(host, &service);
        engine = &e;
        benchrun::prepareEngine(e, path, 2);
        e.setTimeSlice(timeSlice);
        e.setNoOfBuffers(buffers);
        for (int t = 1; t <= benchrun::tracks; ++t)
            e.setTrackPlaybackVolume(t, 256);
        e.Setup();
        if (!e.PlayWave() || !service.watch.found.load() || host.movedAt == 0) {
            state.SkipWithError("the playback failed or was never heard");
            break;
        }
        const SoundWatch &watch = service.watch;
        for (const ClockStamp &s : host.stamps) {
            if (s.frame <= watch.frame && watch.frame < s.frame + s.frames) {
                const double ahead = s.time > 0 ? s.time - s.now : 0;
                delay = watch.renderedAt + ahead + double(watch.frame - s.frame) / benchrun::rate
                    - host.movedAt;
            }
        }
        state.SetIterationTime(1);
    }
    state.counters["delay_ms"] = delay * 1000;
    std::filesystem::remove(path);
}

void BM_FaderDelayVirtual(benchmark::State &state)
{
    Watched<VirtualWaveService> card {VirtualConfig {}};
    faderDelay(state, card, state.range(0) == 0 ? 2.0f : 0.1f, state.range(0) == 0 ? 8 : 32);
}

void BM_FaderDelayPortAudio(benchmark::State &state)
{
    Watched<PortAudioWaveService> service;
    if (service.waveOutGetNumDevs() == 0) {
        state.SkipWithError("no PortAudio output device");
        return;
    }
    faderDelay(state, service, state.range(0) == 0 ? 2.0f : 0.1f, state.range(0) == 0 ? 8 : 32);
}

// 0: the default settings, 1: the shortest.
BENCHMARK(BM_FaderDelayVirtual)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();
BENCHMARK(BM_FaderDelayPortAudio)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
