#pragma once

#include "PortAudioDevices.h"
#include "PortAudioLibrary.h"
#include "PortAudioStream.h"
#include "StreamCore.h"
#include "WaveService.h"

#include <map>
#include <memory>
#include <mutex>

// The wave service on real sound devices: every device of every host API PortAudio offers.
// Header handling is the shared stream core's; this class maps device ids, checks formats and
// owns one PortAudio stream per open handle. Any number of streams may be open at once, as far
// as the devices allow.
class PortAudioWaveService : public WaveService
{
public:
    PortAudioWaveService();
    ~PortAudioWaveService() override;

    uint32_t waveInGetNumDevs() override;
    uint32_t waveOutGetNumDevs() override;
    MMRESULT waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size) override;
    MMRESULT waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size) override;
    std::string waveInGetDevName(int deviceId) override;
    std::string waveOutGetDevName(int deviceId) override;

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

    // Periods in which the device of an open output or input handle ran dry or overflowed
    // because the machine ran the callback too late (PortAudioStream::deviceXruns()); 0 for a
    // handle not open. For tests and measurements that must tell the machine's hiccups from
    // the service's.
    uint64_t deviceXrunCount(uint32_t handle) const;

private:
    // Member order matters: the stream is declared after its queue so it stops first.
    template<typename Queue> struct Open
    {
        std::unique_ptr<Queue> queue;
        std::unique_ptr<PortAudioStream> stream;
    };
    template<typename Queue> using Streams = std::map<uint32_t, Open<Queue>>;

    template<typename Caps>
    MMRESULT getCaps(WaveDirection direction, int deviceId, Caps *caps, uint32_t size);
    template<typename Queue>
    MMRESULT open(Streams<Queue> &streams, WaveDirection direction, uint32_t *handle, int deviceId,
                  const WAVEFORMATEX *format);
    template<typename Queue> MMRESULT close(Streams<Queue> &streams, uint32_t handle);
    // Runs `call` on the queue of `handle`, or answers MMSYSERR_INVALHANDLE.
    template<typename Queue, typename Call>
    MMRESULT onQueue(Streams<Queue> &streams, uint32_t handle, Call call);

    // Declared first so that it is destroyed last, after every stream is closed.
    PortAudioLibrary library_;
    const PortAudioDevices devices_;
    CompletionSignal signal_;
    mutable std::mutex mutex_; // engine-side calls only; the audio callbacks never take it
    Streams<OutputQueue> outputs_;
    Streams<InputQueue> inputs_;
    uint32_t nextHandle_ = 1;
};

std::unique_ptr<WaveService> createPortAudioWaveService();
