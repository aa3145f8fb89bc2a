#include "wave/pipewire/PipeWireWaveService.h"

#include <algorithm>

namespace {

constexpr const char *HostApi = "PipeWire";

// Every format of the capability table: the server converts to the graph's own.
constexpr uint32_t AllFormats = 0xFFF;

} // namespace

std::unique_ptr<PipeWireBackend> PipeWireBackend::create()
{
    auto connection = PipeWireConnection::connect();
    if (!connection)
        return nullptr;
    return std::unique_ptr<PipeWireBackend>(new PipeWireBackend(std::move(connection)));
}

PipeWireBackend::PipeWireBackend(std::unique_ptr<PipeWireConnection> connection)
    : connection_(std::move(connection))
{
}

std::vector<PipeWireBackend::Device> PipeWireBackend::devices(WaveDirection direction) const
{
    std::vector<Device> list;
    const bool output = direction == WaveDirection::Output;
    for (const PipeWireNode &node : connection_->nodes(output))
        list.push_back({{node.name, false}, node.description});
    if (!output) {
        for (const PipeWireNode &node : connection_->nodes(true))
            list.push_back({{node.name, true}, "Monitor of " + node.description});
    }
    return list;
}

std::optional<PipeWireBackend::Device> PipeWireBackend::resolve(WaveDirection direction,
                                                                int deviceId) const
{
    const std::vector<Device> list = devices(direction);
    if (deviceId != WAVE_MAPPER) {
        if (deviceId < 0 || static_cast<size_t>(deviceId) >= list.size())
            return std::nullopt;
        return list[static_cast<size_t>(deviceId)];
    }
    if (list.empty())
        return std::nullopt;
    const bool output = direction == WaveDirection::Output;
    const std::string name = connection_->defaultNode(output);
    const auto node = connection_->node(name);
    if (!node)
        return Device {{}, list.front().description};
    // A default source that is a sink is the sink's monitor.
    const bool monitor = !output && node->sink;
    return Device {{node->name, monitor},
                   monitor ? "Monitor of " + node->description : node->description};
}

uint32_t PipeWireBackend::count(WaveDirection direction) const
{
    return static_cast<uint32_t>(devices(direction).size());
}

bool PipeWireBackend::has(WaveDirection direction, int deviceId) const
{
    // Once the server is gone its devices are too, and an open of any of them is told so
    // (MMSYSERR_NODRIVER), not taken for a wrong id.
    return connection_->lost() || resolve(direction, deviceId).has_value();
}

std::string PipeWireBackend::name(WaveDirection direction, int deviceId) const
{
    const auto device = resolve(direction, deviceId);
    return device ? device->description : std::string();
}

std::optional<WaveDeviceCaps> PipeWireBackend::describe(WaveDirection direction, int deviceId) const
{
    const auto device = resolve(direction, deviceId);
    if (!device)
        return std::nullopt;
    return WaveDeviceCaps {device->description, 2, AllFormats};
}

WaveDeviceDetails PipeWireBackend::details(WaveDirection direction, int deviceId) const
{
    if (!has(direction, deviceId))
        return {};
    WaveDeviceDetails details;
    details.hostApi = HostApi;
    details.defaultRate = connection_->graphRate();
    details.runsAtOwnRate = true;
    return details;
}

uint32_t PipeWireBackend::periodFrames(uint32_t rate, const WaveBufferHint &hint)
{
    // A timed run wants its clocks stamped often (10 ms); otherwise the engine's headers set the
    // pace, within what a graph's cycle allows. (An output mixed on the audio thread gets no
    // shorter cycles yet: at 128 frames the overdubs' stamps came out a cycle off.)
    const uint32_t least = 64;
    if (hint.timed)
        return std::max<uint32_t>(rate / 100, least);
    if (hint.framesPerHeader == 0)
        return std::max<uint32_t>(rate / 25, least);
    return std::clamp<uint32_t>(hint.framesPerHeader, 256, 4096);
}

template<typename Queue>
WaveBackend::Opened PipeWireBackend::openStream(WaveDirection direction, int deviceId,
                                                const WAVEFORMATEX &format, Queue &queue)
{
    if (connection_->lost())
        return refused(MMSYSERR_NODRIVER);
    const auto device = resolve(direction, deviceId);
    if (!device)
        return refused(MMSYSERR_BADDEVICEID);
    if (const MMRESULT rc = checkFormat(format))
        return refused(rc);
    auto stream = std::make_unique<PipeWireStream>(*connection_, queue);
    if (const MMRESULT rc
        = stream->open(device->target, periodFrames(format.nSamplesPerSec, hint_)))
        return refused(rc);
    return {MMSYSERR_NOERROR, std::move(stream)};
}

WaveBackend::Opened PipeWireBackend::open(int deviceId, const WAVEFORMATEX &format,
                                          OutputQueue &queue)
{
    return openStream(WaveDirection::Output, deviceId, format, queue);
}

WaveBackend::Opened PipeWireBackend::open(int deviceId, const WAVEFORMATEX &format,
                                          InputQueue &queue)
{
    return openStream(WaveDirection::Input, deviceId, format, queue);
}

std::unique_ptr<WaveService> createPipeWireWaveService()
{
    auto backend = PipeWireBackend::create();
    if (!backend)
        return nullptr;
    return std::make_unique<WaveFront>(std::move(backend));
}
