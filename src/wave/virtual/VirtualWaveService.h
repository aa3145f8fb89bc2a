#pragma once

#include "StreamCore.h"
#include "VirtualConfig.h"
#include "VirtualDriver.h"
#include "WaveService.h"

#include <map>
#include <memory>
#include <mutex>

class InputSource;
class OutputRecorder;

// The virtual sound card: one input and one output device named "Virtual Sound Card", or none
// at all, behaving as the configuration says (see docs/audio-environment.md).
//
// It accepts 16-bit PCM, mono or stereo, at 8000 to 192000 Hz; both directions run on one clock,
// so while one direction is open the other must use the same rate. Each direction can be open
// once at a time.
class VirtualWaveService : public WaveService
{
public:
    static constexpr const char *DeviceName = "Virtual Sound Card";
    // The capability bits: every 16-bit format of the table, none of the 8-bit ones.
    static constexpr uint32_t SupportedFormats = WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16
        | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

    explicit VirtualWaveService(const VirtualConfig &config,
                                VirtualDriver::Pacing pacing = VirtualDriver::Pacing::Clock);
    ~VirtualWaveService() override;

    uint32_t waveInGetNumDevs() override;
    uint32_t waveOutGetNumDevs() override;
    MMRESULT waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size) override;
    MMRESULT waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size) override;

    MMRESULT waveOutOpen(HWAVEOUT *handle, int deviceId, const WAVEFORMATEX *format) override;
    MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveOutPause(HWAVEOUT handle) override;
    MMRESULT waveOutRestart(HWAVEOUT handle) override;
    MMRESULT waveOutReset(HWAVEOUT handle) override;
    MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveOutClose(HWAVEOUT handle) override;

    MMRESULT waveInOpen(HWAVEIN *handle, int deviceId, const WAVEFORMATEX *format) override;
    MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveInStart(HWAVEIN handle) override;
    MMRESULT waveInStop(HWAVEIN handle) override;
    MMRESULT waveInReset(HWAVEIN handle) override;
    MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size) override;
    MMRESULT waveInClose(HWAVEIN handle) override;

    bool waitForCompletion(std::chrono::milliseconds timeout) override;
    uint64_t underrunCount(HWAVEOUT handle) const override;
    uint64_t overrunCount(HWAVEIN handle) const override;
    bool outputDrained(HWAVEOUT handle) const override;

    // A hand-driven card only: moves its clock on by `frames` frames at once.
    void advance(size_t frames);

    // Pulls the card out: open streams fail as a vanished device does (their queued headers
    // come back done, further writes, adds and starts answer MMSYSERR_NODRIVER), and the card
    // lists no devices any more.
    void unplug();

private:
    struct Output
    {
        HWAVEOUT handle = 0;
        std::unique_ptr<OutputQueue> queue;
        std::unique_ptr<OutputRecorder> recorder;
    };
    struct Input
    {
        HWAVEIN handle = 0;
        std::unique_ptr<InputQueue> queue;
        std::unique_ptr<InputSource> source;
    };

    bool hasDevice(bool input) const;
    MMRESULT checkOpen(bool input, void *handle, int deviceId, const WAVEFORMATEX *format) const;
    OutputQueue *output(HWAVEOUT handle) const;
    InputQueue *input(HWAVEIN handle) const;
    void restartDriver();
    // Runs `call` on the stream of `handle`, or answers MMSYSERR_INVALHANDLE.
    template<typename Call> MMRESULT onOutput(HWAVEOUT handle, Call call);
    template<typename Call> MMRESULT onInput(HWAVEIN handle, Call call);

    const VirtualConfig config_;
    CompletionSignal signal_;
    mutable std::mutex mutex_; // engine-side calls; the card's clock never takes it
    std::unique_ptr<Output> output_;
    std::unique_ptr<Input> input_;
    uint32_t nextHandle_ = 1;
    bool unplugged_ = false;
    VirtualDriver driver_; // last: stops before the streams it serves go away
};

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices);
