#pragma once

#include "wave/WaveService.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <type_traits>
#include <vector>

// The longest a run's yield sleeps when nothing happens; a returning buffer or a user event
// wakes it sooner.
inline constexpr std::chrono::milliseconds runYieldSleep {20};

// How long a run's yield may sleep. A run that sleeps while a buffer is already back or a block is
// ready falls a buffer behind at every such sleep, until the device has no free buffer and drops
// sound; with work waiting, the yield only lets the user interface have its turn.
inline constexpr std::chrono::milliseconds runYieldSleepFor(bool workWaiting)
{
    return workWaiting ? std::chrono::milliseconds {0} : runYieldSleep;
}

// Coarse-clock ticks (5 s each) that a run waits at most for its output to play out what it
// holds at the end, as for a device buffer that does not come back: past that the device is
// taken to be stuck, and the run closes it all the same.
inline constexpr int drainTickLimit = 5;

inline constexpr uint32_t waveHeaderSize = sizeof(WAVEHDR);

// 16-bit PCM of `channels` channels at `rate`: what a run opens its devices with, for what opens
// them while no run has set the engine up.
inline WAVEFORMATEX pcm16Format(int32_t channels, int32_t rate)
{
    WAVEFORMATEX format;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = static_cast<uint32_t>(rate);
    format.nBlockAlign = static_cast<uint16_t>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    return format;
}

// The wave-service calls of one direction. queue hands a header to the device; start and stop
// begin and halt its stream (for the output: restart and pause).
struct InputDirection
{
    using Handle = HWAVEIN;
    static constexpr auto open = &WaveService::waveInOpen;
    static constexpr auto prepare = &WaveService::waveInPrepareHeader;
    static constexpr auto queue = &WaveService::waveInAddBuffer;
    static constexpr auto start = &WaveService::waveInStart;
    static constexpr auto stop = &WaveService::waveInStop;
    static constexpr auto reset = &WaveService::waveInReset;
    static constexpr auto unprepare = &WaveService::waveInUnprepareHeader;
    static constexpr auto close = &WaveService::waveInClose;
};

struct OutputDirection
{
    using Handle = HWAVEOUT;
    static constexpr auto open = &WaveService::waveOutOpen;
    static constexpr auto prepare = &WaveService::waveOutPrepareHeader;
    static constexpr auto queue = &WaveService::waveOutWrite;
    static constexpr auto start = &WaveService::waveOutRestart;
    static constexpr auto stop = &WaveService::waveOutPause;
    static constexpr auto reset = &WaveService::waveOutReset;
    static constexpr auto unprepare = &WaveService::waveOutUnprepareHeader;
    static constexpr auto close = &WaveService::waveOutClose;
};

// A wave device a run opens, in either direction. Every call goes to the wave service; with no
// service at all (a machine without sound devices) every call answers MMSYSERR_NODRIVER, so the
// run reports it through the error handler like any other device failure. errno is cleared before
// every call: the error handler reports it as the call's last error.
//
// A device still open when its object goes away is reset and closed, results ignored. The runs
// close their devices themselves on every path; this only keeps a handle from outliving a run
// that left early.
template<typename Direction> class WaveDevice
{
public:
    explicit WaveDevice(WaveService *service)
        : service_(service)
    {
    }
    ~WaveDevice()
    {
        if (open_) {
            reset();
            close();
        }
    }
    WaveDevice(const WaveDevice &) = delete;
    WaveDevice &operator=(const WaveDevice &) = delete;

    MMRESULT open(int deviceId, const WAVEFORMATEX &format)
    {
        if (service_ == nullptr) {
            return MMSYSERR_NODRIVER;
        }
        errno = 0;
        const MMRESULT rc = (service_->*Direction::open)(&handle_, deviceId, &format);
        open_ = rc == MMSYSERR_NOERROR;
        return rc;
    }
    MMRESULT prepare(WAVEHDR &header) { return withHeader(Direction::prepare, header); }
    MMRESULT queue(WAVEHDR &header) { return withHeader(Direction::queue, header); }
    MMRESULT start() { return onOpen(Direction::start); }
    MMRESULT stop() { return onOpen(Direction::stop); }
    MMRESULT reset() { return onOpen(Direction::reset); }
    MMRESULT unprepare(WAVEHDR &header) { return withHeader(Direction::unprepare, header); }
    // Forgets the handle whatever the answer: a device that refused to close cannot be asked
    // again with any better hope, and the run must not close it twice.
    MMRESULT close()
    {
        const MMRESULT rc = onOpen(Direction::close);
        open_ = false;
        return rc;
    }
    // Forgets the handle only once the device has closed, so that a run may reset it and try
    // again.
    MMRESULT tryClose()
    {
        const MMRESULT rc = onOpen(Direction::close);
        open_ = open_ && rc != MMSYSERR_NOERROR;
        return rc;
    }
    // The output has played out every header written to it (true when not open).
    bool drained() const requires std::is_same_v<Direction, OutputDirection>
    {
        return service_ == nullptr || !open_ || service_->outputDrained(handle_);
    }

    bool isOpen() const { return open_; }

    // WaveService::setInputTap on the open input; false when not open.
    bool setTap(InputTap *tap) requires std::is_same_v<Direction, InputDirection>
    {
        return service_ != nullptr && open_ && service_->setInputTap(handle_, tap);
    }
    // WaveService::setOutputMix on the open output; false when not open.
    bool setMix(OutputMix *mix) requires std::is_same_v<Direction, OutputDirection>
    {
        return service_ != nullptr && open_ && service_->setOutputMix(handle_, mix);
    }

    // The stamps of the stream's clock since the last call (WaveService::takeClockStamps).
    size_t takeClockStamps(std::vector<ClockStamp> &into)
    {
        return service_ != nullptr && open_ ? service_->takeClockStamps(handle_, into) : 0;
    }
    // The stream's clock now, on its stamps' scale (WaveService::streamTime); 0 when not open.
    double streamTime() const
    {
        return service_ != nullptr && open_ ? service_->streamTime(handle_) : 0;
    }
    // The stretches the stream ran dry (output) or lost sound (input) for want of headers so
    // far; 0 when not open. The device's own xruns (deviceXrunCount) are left out: a sound server
    // reports some while a stream starts, when nothing is lost.
    uint64_t xruns() const
    {
        if (service_ == nullptr || !open_) {
            return 0;
        }
        return std::is_same_v<Direction, OutputDirection> ? service_->underrunCount(handle_)
                                                          : service_->overrunCount(handle_);
    }

private:
    // Calls the service on the open handle, or answers MMSYSERR_INVALHANDLE when not open.
    template<typename Call, typename... Args> MMRESULT onOpen(Call call, Args... args)
    {
        if (!open_) {
            return MMSYSERR_INVALHANDLE;
        }
        errno = 0;
        return (service_->*call)(handle_, args...);
    }
    template<typename Call> MMRESULT withHeader(Call call, WAVEHDR &header)
    {
        return onOpen(call, &header, waveHeaderSize);
    }

    WaveService *service_;
    typename Direction::Handle handle_ = 0;
    bool open_ = false;
};

using InputDevice = WaveDevice<InputDirection>;
using OutputDevice = WaveDevice<OutputDirection>;
