#pragma once

#include "wave/StreamCore.h"
#include "wave/WaveBackend.h"
#include "wave/WaveService.h"

#include <map>
#include <memory>
#include <mutex>

// The wave service over any backend: the handles, one header queue per open stream, the
// completion signal, and every check and result code the calls share. The backend only counts,
// describes and opens devices (WaveBackend.h); the queues carry the header semantics
// (StreamCore.h).
//
// Threading: the service calls come from the engine's thread and take one lock, which the
// backends' audio threads never take; they touch only their stream's queue.
class WaveFront : public WaveService
{
public:
    explicit WaveFront(std::unique_ptr<WaveBackend> backend);
    ~WaveFront() override;
    WaveFront(const WaveFront &) = delete;
    WaveFront &operator=(const WaveFront &) = delete;

    uint32_t waveInGetNumDevs() override;
    uint32_t waveOutGetNumDevs() override;
    MMRESULT waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size) override;
    MMRESULT waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size) override;
    std::string waveInGetDevName(int deviceId) override;
    std::string waveOutGetDevName(int deviceId) override;
    WaveDeviceDetails inputDeviceDetails(int deviceId) override;
    WaveDeviceDetails outputDeviceDetails(int deviceId) override;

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
    size_t takeClockStamps(uint32_t handle, std::vector<ClockStamp> &into) override;
    uint64_t deviceXrunCount(uint32_t handle) const override { return deviceXruns(handle); }
    double streamTime(uint32_t handle) const override;
    void setBufferHint(const WaveBufferHint &hint) override;
    bool setOutputMix(HWAVEOUT handle, OutputMix *mix) override;
    bool setInputTap(HWAVEIN handle, InputTap *tap) override;

protected:
    // For a backend's own service class, which knows the backend's type.
    WaveBackend &backend() const { return *backend_; }
    // The driver's deviceXruns() of an open output or input handle; 0 for a handle not open.
    uint64_t deviceXruns(uint32_t handle) const;

private:
    // Member order matters: the driver is declared after its queue so it stops first.
    template<typename Queue> struct Stream
    {
        std::unique_ptr<Queue> queue;
        std::unique_ptr<WaveDriver> driver;
    };
    template<typename Queue> using Streams = std::map<uint32_t, Stream<Queue>>;

    template<typename Caps>
    MMRESULT getCaps(WaveDirection direction, int deviceId, Caps *caps, uint32_t size);
    std::string getName(WaveDirection direction, int deviceId);
    template<typename Queue>
    MMRESULT open(Streams<Queue> &streams, WaveDirection direction, uint32_t *handle, int deviceId,
                  const WAVEFORMATEX *format);
    template<typename Queue> MMRESULT close(Streams<Queue> &streams, uint32_t handle);
    // Runs `call` on the queue of `handle`, or answers MMSYSERR_INVALHANDLE.
    template<typename Queue, typename Call>
    MMRESULT onQueue(Streams<Queue> &streams, uint32_t handle, Call call);
    // The queue of `handle`, or null; with the lock held.
    // What `read` gives for the driver of an open handle, or `none`; with the lock taken here.
    template<typename T, typename Read> T onDriver(uint32_t handle, T none, Read read) const;
    template<typename Queue>
    static const Queue *find(const Streams<Queue> &streams, uint32_t handle);

    // Declared first so that it goes last, after every stream is closed.
    const std::unique_ptr<WaveBackend> backend_;
    CompletionSignal signal_;
    mutable std::mutex mutex_; // engine-side calls only; the audio threads never take it
    Streams<OutputQueue> outputs_;
    Streams<InputQueue> inputs_;
    uint32_t nextHandle_ = 1;
};
