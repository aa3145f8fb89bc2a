#pragma once

#include "wave/WaveBackend.h"
#include "wave/WaveFront.h"
#include "wave/pipewire/PipeWireConnection.h"
#include "wave/pipewire/PipeWireService.h"
#include "wave/pipewire/PipeWireStream.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The devices of a PipeWire server, one pw_stream per open handle. Output devices are the
// graph's audio sinks; input devices its sources, then the sinks' monitors (what a sink plays).
// Each list is in the order the registry announced the nodes, kept up to date as nodes come and
// go. The default device (WAVE_MAPPER) is the server's default at the moment a stream opens.
class PipeWireBackend : public WaveBackend
{
public:
    // Nothing when no PipeWire server answers.
    static std::unique_ptr<PipeWireBackend> create();

    uint32_t count(WaveDirection direction) const override;
    bool has(WaveDirection direction, int deviceId) const override;
    std::string name(WaveDirection direction, int deviceId) const override;
    std::optional<WaveDeviceCaps> describe(WaveDirection direction, int deviceId) const override;
    WaveDeviceDetails details(WaveDirection direction, int deviceId) const override;
    Opened open(int deviceId, const WAVEFORMATEX &format, OutputQueue &queue) override;
    Opened open(int deviceId, const WAVEFORMATEX &format, InputQueue &queue) override;
    void setBufferHint(const WaveBufferHint &hint) override { hint_ = hint; }

    // The frames of one cycle a stream at `rate` asks the graph for, after the engine's hint.
    static uint32_t periodFrames(uint32_t rate, const WaveBufferHint &hint);

private:
    struct Device
    {
        PipeWireTarget target;
        std::string description;
    };
    explicit PipeWireBackend(std::unique_ptr<PipeWireConnection> connection);
    std::vector<Device> devices(WaveDirection direction) const;
    // Device `deviceId`, or for WAVE_MAPPER the server's default (the server's own choice when
    // it names none); nothing when the id names no device.
    std::optional<Device> resolve(WaveDirection direction, int deviceId) const;
    template<typename Queue>
    Opened openStream(WaveDirection direction, int deviceId, const WAVEFORMATEX &format,
                      Queue &queue);

    // Declared first so that it goes last; the front closes every stream before.
    std::unique_ptr<PipeWireConnection> connection_;
    WaveBufferHint hint_;
};
