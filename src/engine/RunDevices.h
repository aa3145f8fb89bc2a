#pragma once

#include "WaveService.h"

#include <chrono>
#include <cstdint>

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

// The wave devices a run opens. Every call goes to the wave service; with no service at all
// (a machine without sound devices) every call answers MMSYSERR_NODRIVER, so the run reports it
// through the error handler like any other device failure.
//
// A device still open when its object goes away is reset and closed, results ignored. The runs
// close their devices themselves on every path; this only keeps a handle from outliving a run
// that left early.
class InputDevice
{
public:
    explicit InputDevice(WaveService *service)
        : service_(service)
    {
    }
    ~InputDevice();
    InputDevice(const InputDevice &) = delete;
    InputDevice &operator=(const InputDevice &) = delete;

    MMRESULT open(int deviceId, const WAVEFORMATEX &format);
    MMRESULT prepare(WAVEHDR &header);
    MMRESULT add(WAVEHDR &header);
    MMRESULT start();
    MMRESULT stop();
    MMRESULT reset();
    MMRESULT unprepare(WAVEHDR &header);
    // Forgets the handle whatever the answer: a device that refused to close cannot be asked
    // again with any better hope, and the run must not close it twice.
    MMRESULT close();

    bool isOpen() const { return open_; }

private:
    // Calls the service on the open handle, or answers MMSYSERR_INVALHANDLE when not open.
    template<typename Call> MMRESULT onOpen(Call call);

    WaveService *service_;
    HWAVEIN handle_ = 0;
    bool open_ = false;
};

class OutputDevice
{
public:
    explicit OutputDevice(WaveService *service)
        : service_(service)
    {
    }
    ~OutputDevice();
    OutputDevice(const OutputDevice &) = delete;
    OutputDevice &operator=(const OutputDevice &) = delete;

    MMRESULT open(int deviceId, const WAVEFORMATEX &format);
    MMRESULT prepare(WAVEHDR &header);
    MMRESULT write(WAVEHDR &header);
    MMRESULT pause();
    MMRESULT restart();
    MMRESULT reset();
    MMRESULT unprepare(WAVEHDR &header);
    // As InputDevice::close.
    MMRESULT close();
    // The device has played out every header written to it (true when not open).
    bool drained() const;

    bool isOpen() const { return open_; }

private:
    // Calls the service on the open handle, or answers MMSYSERR_INVALHANDLE when not open.
    template<typename Call> MMRESULT onOpen(Call call);

    WaveService *service_;
    HWAVEOUT handle_ = 0;
    bool open_ = false;
};
