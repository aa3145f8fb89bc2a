/*
 * Serves wave calls from PortAudio: each call turns a wave device id into PortAudio's index
 * through the list taken at construction, then asks PortAudio about that device or opens a stream
 * on it. Opening checks the id, then the format, and only then starts a stream tied to the
 * caller's queue. If the library fails to initialise, the service runs on a backend without
 * devices instead.
 */
#include "wave/portaudio/PortAudioWaveService.h"

#include "wave/portaudio/PortAudioStream.h"

std::unique_ptr<PortAudioBackend> PortAudioBackend::create()
{
    auto library = std::make_unique<PortAudioLibrary>();
    if (!library->isReady())
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PortAudioBackend>(new PortAudioBackend(std::move(library)));
}

// Enumeration reads library_, not the parameter, which has been moved from by then; library_ must
// stay declared before devices_.
PortAudioBackend::PortAudioBackend(std::unique_ptr<PortAudioLibrary> library)
    : library_(std::move(library))
    , devices_(PortAudioDevices::enumerate(library_->isReady()))
{
}

uint32_t PortAudioBackend::count(WaveDirection direction) const
{
    return devices_.count(direction);
}

bool PortAudioBackend::has(WaveDirection direction, int deviceId) const
{
    return devices_.resolve(direction, deviceId).has_value();
}

std::string PortAudioBackend::name(WaveDirection direction, int deviceId) const
{
    const auto device = devices_.resolve(direction, deviceId);
    // An empty name can also mean a device PortAudio has no name for; has() tells the two apart.
    return device ? deviceName(*device) : std::string();
}

std::optional<WaveDeviceCaps> PortAudioBackend::describe(WaveDirection direction,
                                                         int deviceId) const
{
    const auto device = devices_.resolve(direction, deviceId);
    if (!device)
        return std::nullopt;
    return describeDevice(*device, direction);
}

WaveDeviceDetails PortAudioBackend::details(WaveDirection direction, int deviceId) const
{
    const auto device = devices_.resolve(direction, deviceId);
    return device ? deviceDetails(*device) : WaveDeviceDetails {};
}

// The queue's type selects the render or capture callback, while direction selects the device list
// and latency, so the two must agree.
template<typename Queue>
WaveBackend::Opened PortAudioBackend::openStream(WaveDirection direction, int deviceId,
                                                 const WAVEFORMATEX &format, Queue &queue)
{
    const auto device = devices_.resolve(direction, deviceId);
    if (!device)
        return refused(MMSYSERR_BADDEVICEID);
    // Must precede streamRequest(), which divides by the sample rate; 16-bit stereo, for example,
    // passes only with a block size of 4.
    if (const MMRESULT rc = checkFormat(format))
        return refused(rc);
    auto stream = std::make_unique<PortAudioStream>(queue);
    // The hint is read here, so a later setBufferHint() leaves open streams unchanged.
    if (const MMRESULT rc = stream->open(streamRequest(*device, direction, format, hint_)))
        return refused(rc);
    return {MMSYSERR_NOERROR, std::move(stream)};
}

WaveBackend::Opened PortAudioBackend::open(int deviceId, const WAVEFORMATEX &format,
                                           OutputQueue &queue)
{
    return openStream(WaveDirection::Output, deviceId, format, queue);
}

WaveBackend::Opened PortAudioBackend::open(int deviceId, const WAVEFORMATEX &format,
                                           InputQueue &queue)
{
    return openStream(WaveDirection::Input, deviceId, format, queue);
}

namespace {

std::unique_ptr<WaveBackend> portAudioOrNone()
{
    if (auto backend = PortAudioBackend::create())
        return backend;
    return noDevices();
}

} // namespace

PortAudioWaveService::PortAudioWaveService()
    : WaveFront(portAudioOrNone())
{
}

std::unique_ptr<WaveService> createPortAudioWaveService()
{
    return std::make_unique<PortAudioWaveService>();
}
