#pragma once

#include "wave/InputQueue.h"
#include "wave/OutputQueue.h"
#include "wave/WaveService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class WaveDirection { Input, Output };

// What the capability records report for one device.
struct WaveDeviceCaps
{
    std::string name; // whole, UTF-8; the capability record holds capabilityName(name)
    uint16_t channels = 0;
    uint32_t formats = 0; // WAVE_FORMAT_* bits
};

// What keeps one open stream's queue served: from open until it is destroyed, the backend's
// audio thread hands the queue every period (OutputQueue::render(), InputQueue::capture()).
// Destroying it stops that thread's use of the queue before the destructor returns.
class WaveDriver
{
public:
    virtual ~WaveDriver() = default;

    // Engine thread, before the engine sleeps: a chance to notice a device that went away
    // without the audio thread hearing of it, and to call the queue's deviceLost().
    virtual void checkAlive() { }
    // Periods in which the device itself ran dry or overflowed because the audio thread ran
    // late (with headers queued); 0 where the backend cannot tell.
    virtual uint64_t deviceXruns() const { return 0; }
    // Engine thread: the stream's clock now, in the seconds its ClockStamp times are given in;
    // 0 where the backend cannot tell.
    virtual double streamTime() const { return 0; }
};

// The devices one kind of sound system offers, beneath the wave front (WaveFront), which keeps
// the handles, the header queues and the completion signal. Every call comes from the engine's
// thread with the front's lock held, so a backend needs no lock of its own for these calls
// (one that also changes from elsewhere, as the virtual card when it is unplugged, keeps its own).
//
// Device ids are 0 to count - 1, or WAVE_MAPPER for the default device of a direction.
class WaveBackend
{
public:
    virtual ~WaveBackend() = default;

    virtual uint32_t count(WaveDirection direction) const = 0;
    // Whether the id names a device now; cheaper than describe(), which may probe the device.
    virtual bool has(WaveDirection direction, int deviceId) const = 0;
    // The device's whole name; empty when the id names no device. Cheap: describes nothing.
    virtual std::string name(WaveDirection direction, int deviceId) const = 0;
    // The device's record, whole name included; nothing when the id names no device or the
    // device cannot tell.
    virtual std::optional<WaveDeviceCaps> describe(WaveDirection direction, int deviceId) const = 0;

    // Nothing known by default.
    virtual WaveDeviceDetails details(WaveDirection, int) const { return {}; }

    struct Opened
    {
        MMRESULT result = MMSYSERR_NOERROR;
        std::unique_ptr<WaveDriver> driver; // set when result is MMSYSERR_NOERROR
    };
    static Opened refused(MMRESULT result) { return {result, nullptr}; }
    // Opens the device for a stream of `format` served from `queue`, which outlives the driver
    // returned. The front has checked that the id names a device; the backend checks the format
    // (WAVERR_BADFORMAT) and whatever else the device allows (MMSYSERR_ALLOCATED, ...).
    virtual Opened open(int deviceId, const WAVEFORMATEX &format, OutputQueue &queue) = 0;
    virtual Opened open(int deviceId, const WAVEFORMATEX &format, InputQueue &queue) = 0;
    // WaveService::setBufferHint(), for the streams opened after it.
    virtual void setBufferHint(const WaveBufferHint &hint) { (void)hint; }
};

// WAVERR_BADFORMAT unless the format is 8- or 16-bit PCM, mono or stereo, with a consistent
// block size and a sample rate; MMSYSERR_NOERROR otherwise. For backends whose devices take
// any such format.
MMRESULT checkFormat(const WAVEFORMATEX &format);

// A backend without devices: what the service stands on when no sound system is there.
std::unique_ptr<WaveBackend> noDevices();
