#include "PortAudioWaveService.h"

#include <cstring>

PortAudioWaveService::PortAudioWaveService()
    : devices_(PortAudioDevices::enumerate(library_.isReady()))
{
}

PortAudioWaveService::~PortAudioWaveService()
{
    // Streams first: PortAudio must still be initialised while they close.
    std::lock_guard lock(mutex_);
    outputs_.clear();
    inputs_.clear();
}

uint32_t PortAudioWaveService::waveInGetNumDevs()
{
    return devices_.count(WaveDirection::Input);
}

uint32_t PortAudioWaveService::waveOutGetNumDevs()
{
    return devices_.count(WaveDirection::Output);
}

template<typename Caps>
MMRESULT PortAudioWaveService::getCaps(WaveDirection direction, int deviceId, Caps *caps,
                                       uint32_t size)
{
    const auto device = devices_.resolve(direction, deviceId);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    if (caps == nullptr || size < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    const WaveDeviceCaps found = describeDevice(*device, direction);
    *caps = Caps {};
    const std::string_view name = capabilityName(found.name);
    std::memcpy(caps->szPname, name.data(), name.size());
    caps->wChannels = found.channels;
    caps->dwFormats = found.formats;
    return MMSYSERR_NOERROR;
}

MMRESULT PortAudioWaveService::waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size)
{
    return getCaps(WaveDirection::Input, deviceId, caps, size);
}

MMRESULT PortAudioWaveService::waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size)
{
    return getCaps(WaveDirection::Output, deviceId, caps, size);
}

std::string PortAudioWaveService::waveInGetDevName(int deviceId)
{
    const auto device = devices_.resolve(WaveDirection::Input, deviceId);
    return device ? deviceName(*device) : std::string();
}

std::string PortAudioWaveService::waveOutGetDevName(int deviceId)
{
    const auto device = devices_.resolve(WaveDirection::Output, deviceId);
    return device ? deviceName(*device) : std::string();
}

template<typename Queue>
MMRESULT PortAudioWaveService::open(Streams<Queue> &streams, WaveDirection direction,
                                    uint32_t *handle, int deviceId, const WAVEFORMATEX *format)
{
    const auto device = devices_.resolve(direction, deviceId);
    if (!device)
        return MMSYSERR_BADDEVICEID;
    if (handle == nullptr || format == nullptr)
        return MMSYSERR_INVALPARAM;
    if (const MMRESULT rc = checkFormat(*format))
        return rc;
    Open<Queue> opened;
    opened.queue = std::make_unique<Queue>(*format, signal_);
    opened.stream = std::make_unique<PortAudioStream>(*opened.queue);
    if (const MMRESULT rc = opened.stream->open(streamRequest(*device, direction, *format)))
        return rc;
    std::lock_guard lock(mutex_);
    *handle = nextHandle_++;
    streams.emplace(*handle, std::move(opened));
    return MMSYSERR_NOERROR;
}

MMRESULT PortAudioWaveService::waveOutOpen(HWAVEOUT *handle, int deviceId,
                                           const WAVEFORMATEX *format)
{
    return open(outputs_, WaveDirection::Output, handle, deviceId, format);
}

MMRESULT PortAudioWaveService::waveInOpen(HWAVEIN *handle, int deviceId, const WAVEFORMATEX *format)
{
    return open(inputs_, WaveDirection::Input, handle, deviceId, format);
}

template<typename Queue, typename Call>
MMRESULT PortAudioWaveService::onQueue(Streams<Queue> &streams, uint32_t handle, Call call)
{
    std::lock_guard lock(mutex_);
    const auto found = streams.find(handle);
    return found == streams.end() ? MMSYSERR_INVALHANDLE : call(*found->second.queue);
}

MMRESULT PortAudioWaveService::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(outputs_, handle,
                   [&](OutputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT PortAudioWaveService::waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(outputs_, handle, [&](OutputQueue &queue) { return queue.write(header, size); });
}

MMRESULT PortAudioWaveService::waveOutPause(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.pause(); });
}

MMRESULT PortAudioWaveService::waveOutRestart(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.restart(); });
}

MMRESULT PortAudioWaveService::waveOutReset(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.reset(); });
}

MMRESULT PortAudioWaveService::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header,
                                                      uint32_t size)
{
    return onQueue(outputs_, handle,
                   [&](OutputQueue &queue) { return queue.unprepare(header, size); });
}

MMRESULT PortAudioWaveService::waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle, [&](InputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT PortAudioWaveService::waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle, [&](InputQueue &queue) { return queue.add(header, size); });
}

MMRESULT PortAudioWaveService::waveInStart(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.start(); });
}

MMRESULT PortAudioWaveService::waveInStop(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.stop(); });
}

MMRESULT PortAudioWaveService::waveInReset(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.reset(); });
}

MMRESULT PortAudioWaveService::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle,
                   [&](InputQueue &queue) { return queue.unprepare(header, size); });
}

template<typename Queue>
MMRESULT PortAudioWaveService::close(Streams<Queue> &streams, uint32_t handle)
{
    std::lock_guard lock(mutex_);
    const auto found = streams.find(handle);
    if (found == streams.end())
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT rc = found->second.queue->checkClose())
        return rc;
    streams.erase(found);
    return MMSYSERR_NOERROR;
}

MMRESULT PortAudioWaveService::waveOutClose(HWAVEOUT handle)
{
    return close(outputs_, handle);
}

MMRESULT PortAudioWaveService::waveInClose(HWAVEIN handle)
{
    return close(inputs_, handle);
}

bool PortAudioWaveService::waitForCompletion(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(mutex_);
        for (auto &entry : outputs_)
            entry.second.stream->checkAlive();
        for (auto &entry : inputs_)
            entry.second.stream->checkAlive();
    }
    return signal_.wait(timeout);
}

uint64_t PortAudioWaveService::underrunCount(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const auto found = outputs_.find(handle);
    return found == outputs_.end() ? 0 : found->second.queue->underruns();
}

bool PortAudioWaveService::outputDrained(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const auto found = outputs_.find(handle);
    return found == outputs_.end() || found->second.queue->drained();
}

uint64_t PortAudioWaveService::overrunCount(HWAVEIN handle) const
{
    std::lock_guard lock(mutex_);
    const auto found = inputs_.find(handle);
    return found == inputs_.end() ? 0 : found->second.queue->overruns();
}

uint64_t PortAudioWaveService::deviceXrunCount(uint32_t handle) const
{
    std::lock_guard lock(mutex_);
    if (const auto found = outputs_.find(handle); found != outputs_.end())
        return found->second.stream->deviceXruns();
    if (const auto found = inputs_.find(handle); found != inputs_.end())
        return found->second.stream->deviceXruns();
    return 0;
}

std::unique_ptr<WaveService> createPortAudioWaveService()
{
    return std::make_unique<PortAudioWaveService>();
}
