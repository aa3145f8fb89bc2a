#pragma once

#include "wave/WaveBackend.h"
#include "wave/WaveFront.h"
#include "wave/portaudio/PortAudioDevices.h"
#include "wave/portaudio/PortAudioLibrary.h"

#include <memory>

// Real sound devices: every device of every host API PortAudio offers, one PortAudio stream
// per open handle. Any number of streams may be open at once, as far as the devices allow.
class PortAudioBackend : public WaveBackend
{
public:
    // Nothing when PortAudio cannot be initialised (no sound system reachable).
    static std::unique_ptr<PortAudioBackend> create();
    ~PortAudioBackend() override = default;

    uint32_t count(WaveDirection direction) const override;
    bool has(WaveDirection direction, int deviceId) const override;
    std::string name(WaveDirection direction, int deviceId) const override;
    std::optional<WaveDeviceCaps> describe(WaveDirection direction, int deviceId) const override;
    WaveDeviceDetails details(WaveDirection direction, int deviceId) const override;
    Opened open(int deviceId, const WAVEFORMATEX &format, OutputQueue &queue) override;
    Opened open(int deviceId, const WAVEFORMATEX &format, InputQueue &queue) override;
    void setBufferHint(const WaveBufferHint &hint) override { hint_ = hint; }

private:
    explicit PortAudioBackend(std::unique_ptr<PortAudioLibrary> library);
    template<typename Queue>
    Opened openStream(WaveDirection direction, int deviceId, const WAVEFORMATEX &format,
                      Queue &queue);

    // Declared first so that it is destroyed last; the front closes every stream before.
    std::unique_ptr<PortAudioLibrary> library_;
    const PortAudioDevices devices_;
    WaveBufferHint hint_;
};

// The wave service on PortAudio's devices, or on none when PortAudio is unavailable.
class PortAudioWaveService : public WaveFront
{
public:
    PortAudioWaveService();
};

std::unique_ptr<WaveService> createPortAudioWaveService();
