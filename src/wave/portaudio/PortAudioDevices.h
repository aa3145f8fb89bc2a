#pragma once

#include "wave/WaveBackend.h"
#include "wave/WaveService.h"

#include <portaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The wave device numbering on top of PortAudio's: input devices are PortAudio's devices with
// input channels, output devices those with output channels, each in PortAudio's order, across
// every host API. Taken once, while the library is initialised; PortAudio itself does not see
// devices that appear later.
class PortAudioDevices
{
public:
    // Empty when the library is not ready.
    static PortAudioDevices enumerate(bool libraryReady);

    uint32_t count(WaveDirection direction) const;

    // PortAudio's index of wave device `deviceId` (WAVE_MAPPER: PortAudio's default device of
    // that direction); nothing when the id is out of range or there is no default device.
    std::optional<PaDeviceIndex> resolve(WaveDirection direction, int deviceId) const;

private:
    const std::vector<PaDeviceIndex> &list(WaveDirection direction) const;

    std::vector<PaDeviceIndex> inputs_;
    std::vector<PaDeviceIndex> outputs_;
};

// The capability record of a device; the format bits are the formats of the capability table
// PortAudio says the device can open.
WaveDeviceCaps describeDevice(PaDeviceIndex device, WaveDirection direction);

// The device's whole name as PortAudio gives it (UTF-8); empty for an unknown device.
std::string deviceName(PaDeviceIndex device);

// The device's host API and default rate; empty for an unknown device.
WaveDeviceDetails deviceDetails(PaDeviceIndex device);

// What a stream asks of PortAudio for a checked format on `device`.
struct StreamRequest
{
    PaStreamParameters parameters;
    double sampleRate;
    unsigned long framesPerBuffer; // per callback
};
// The frames of one period at `rate`. It follows the engine's headers, one period a header, from
// 32 frames to 100 ms; for a timed run a header is split into equal periods of 20 ms at most.
// Without a header size, 40 ms (20 ms for a timed run). An output mixed late takes the power
// of two frames nearest 5 ms, or the largest power of two within a shorter header.
unsigned long periodFrames(uint32_t rate, const WaveBufferHint &hint);
// That period, with two periods buffered (no less than the device's low latency).
StreamRequest streamRequest(PaDeviceIndex device, WaveDirection direction,
                            const WAVEFORMATEX &format, const WaveBufferHint &hint = {});

// The wave service's result code for a PortAudio error.
MMRESULT resultOf(PaError error);
