#include "VirtualWaveService.h"

#include "InputSource.h"
#include "OutputRecorder.h"

#include <cstring>
#include <iostream>

namespace {

constexpr uint32_t MinRate = 8000;
constexpr uint32_t MaxRate = 192000;

bool acceptable(const WAVEFORMATEX &format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16
        && (format.nChannels == 1 || format.nChannels == 2)
        && format.nBlockAlign == format.nChannels * 2 && format.nSamplesPerSec >= MinRate
        && format.nSamplesPerSec <= MaxRate;
}

template<typename Caps> MMRESULT fillCaps(bool present, int deviceId, Caps *caps, uint32_t size)
{
    if (!present || (deviceId != WAVE_MAPPER && deviceId != 0))
        return MMSYSERR_BADDEVICEID;
    if (caps == nullptr || size < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    *caps = Caps {};
    std::strncpy(caps->szPname, VirtualWaveService::DeviceName, sizeof caps->szPname - 1);
    caps->wChannels = 2;
    caps->dwFormats = VirtualWaveService::SupportedFormats;
    return MMSYSERR_NOERROR;
}

} // namespace

VirtualWaveService::VirtualWaveService(const VirtualConfig &config, VirtualDriver::Pacing pacing)
    : config_(config)
    , driver_(pacing, config.speed, config.latencyFrames)
{
}

VirtualWaveService::~VirtualWaveService()
{
    driver_.stop();
}

bool VirtualWaveService::hasDevice(bool input) const
{
    return !unplugged_ && (input ? config_.hasInput : config_.hasOutput);
}

uint32_t VirtualWaveService::waveInGetNumDevs()
{
    std::lock_guard lock(mutex_);
    return hasDevice(true) ? 1 : 0;
}

uint32_t VirtualWaveService::waveOutGetNumDevs()
{
    std::lock_guard lock(mutex_);
    return hasDevice(false) ? 1 : 0;
}

MMRESULT VirtualWaveService::waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size)
{
    std::lock_guard lock(mutex_);
    return fillCaps(hasDevice(true), deviceId, caps, size);
}

MMRESULT VirtualWaveService::waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size)
{
    std::lock_guard lock(mutex_);
    return fillCaps(hasDevice(false), deviceId, caps, size);
}

MMRESULT VirtualWaveService::checkOpen(bool input, void *handle, int deviceId,
                                       const WAVEFORMATEX *format) const
{
    if (!hasDevice(input) || (deviceId != WAVE_MAPPER && deviceId != 0))
        return MMSYSERR_BADDEVICEID;
    if (handle == nullptr || format == nullptr)
        return MMSYSERR_INVALPARAM;
    const bool sameOpen = input ? input_ != nullptr : output_ != nullptr;
    const bool otherOpen = input ? output_ != nullptr : input_ != nullptr;
    if (sameOpen || (config_.halfDuplex && otherOpen))
        return MMSYSERR_ALLOCATED;
    if (!acceptable(*format))
        return WAVERR_BADFORMAT;
    // One clock drives both directions.
    if (input && output_ && output_->queue->format().nSamplesPerSec != format->nSamplesPerSec)
        return WAVERR_BADFORMAT;
    if (!input && input_ && input_->queue->format().nSamplesPerSec != format->nSamplesPerSec)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

void VirtualWaveService::restartDriver()
{
    if (unplugged_)
        return;
    VirtualDriver::Streams streams;
    if (output_) {
        streams.rate = output_->queue->format().nSamplesPerSec;
        streams.output = output_->queue.get();
        streams.recorder = output_->recorder.get();
    }
    if (input_) {
        streams.rate = input_->queue->format().nSamplesPerSec;
        streams.input = input_->queue.get();
        streams.source = input_->source.get();
    }
    driver_.start(streams);
}

MMRESULT VirtualWaveService::waveOutOpen(HWAVEOUT *handle, int deviceId, const WAVEFORMATEX *format)
{
    std::lock_guard lock(mutex_);
    if (const MMRESULT rc = checkOpen(false, handle, deviceId, format))
        return rc;
    driver_.stop();
    auto opened = std::make_unique<Output>();
    opened->handle = nextHandle_++;
    opened->queue = std::make_unique<OutputQueue>(*format, signal_);
    if (!config_.outputFile.empty()) {
        const auto mode = driver_.pacing() == VirtualDriver::Pacing::Clock
            ? OutputRecorder::Mode::Threaded
            : OutputRecorder::Mode::Direct;
        opened->recorder = OutputRecorder::create(config_.outputFile, format->nChannels,
                                                  format->nSamplesPerSec, config_.speed, mode);
    }
    *handle = opened->handle;
    output_ = std::move(opened);
    restartDriver();
    return MMSYSERR_NOERROR;
}

MMRESULT VirtualWaveService::waveInOpen(HWAVEIN *handle, int deviceId, const WAVEFORMATEX *format)
{
    std::lock_guard lock(mutex_);
    if (const MMRESULT rc = checkOpen(true, handle, deviceId, format))
        return rc;
    driver_.stop();
    auto opened = std::make_unique<Input>();
    opened->handle = nextHandle_++;
    opened->queue = std::make_unique<InputQueue>(*format, signal_);
    opened->source = makeInputSource(config_, format->nSamplesPerSec);
    *handle = opened->handle;
    input_ = std::move(opened);
    restartDriver();
    return MMSYSERR_NOERROR;
}

OutputQueue *VirtualWaveService::output(HWAVEOUT handle) const
{
    return output_ && output_->handle == handle ? output_->queue.get() : nullptr;
}

InputQueue *VirtualWaveService::input(HWAVEIN handle) const
{
    return input_ && input_->handle == handle ? input_->queue.get() : nullptr;
}

template<typename Call> MMRESULT VirtualWaveService::onOutput(HWAVEOUT handle, Call call)
{
    std::lock_guard lock(mutex_);
    OutputQueue *queue = output(handle);
    return queue ? call(*queue) : MMSYSERR_INVALHANDLE;
}

template<typename Call> MMRESULT VirtualWaveService::onInput(HWAVEIN handle, Call call)
{
    std::lock_guard lock(mutex_);
    InputQueue *queue = input(handle);
    return queue ? call(*queue) : MMSYSERR_INVALHANDLE;
}

MMRESULT VirtualWaveService::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT VirtualWaveService::waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.write(header, size); });
}

MMRESULT VirtualWaveService::waveOutPause(HWAVEOUT handle)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.pause(); });
}

MMRESULT VirtualWaveService::waveOutRestart(HWAVEOUT handle)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.restart(); });
}

MMRESULT VirtualWaveService::waveOutReset(HWAVEOUT handle)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.reset(); });
}

MMRESULT VirtualWaveService::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onOutput(handle, [&](OutputQueue &queue) { return queue.unprepare(header, size); });
}

MMRESULT VirtualWaveService::waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT VirtualWaveService::waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.add(header, size); });
}

MMRESULT VirtualWaveService::waveInStart(HWAVEIN handle)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.start(); });
}

MMRESULT VirtualWaveService::waveInStop(HWAVEIN handle)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.stop(); });
}

MMRESULT VirtualWaveService::waveInReset(HWAVEIN handle)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.reset(); });
}

MMRESULT VirtualWaveService::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onInput(handle, [&](InputQueue &queue) { return queue.unprepare(header, size); });
}

MMRESULT VirtualWaveService::waveOutClose(HWAVEOUT handle)
{
    std::lock_guard lock(mutex_);
    OutputQueue *queue = output(handle);
    if (queue == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT rc = queue->checkClose())
        return rc;
    driver_.stop();
    output_.reset();
    restartDriver();
    return MMSYSERR_NOERROR;
}

MMRESULT VirtualWaveService::waveInClose(HWAVEIN handle)
{
    std::lock_guard lock(mutex_);
    InputQueue *queue = input(handle);
    if (queue == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT rc = queue->checkClose())
        return rc;
    driver_.stop();
    input_.reset();
    restartDriver();
    return MMSYSERR_NOERROR;
}

bool VirtualWaveService::waitForCompletion(std::chrono::milliseconds timeout)
{
    return signal_.wait(timeout);
}

uint64_t VirtualWaveService::underrunCount(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const OutputQueue *queue = output(handle);
    return queue ? queue->underruns() : 0;
}

bool VirtualWaveService::outputDrained(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const OutputQueue *queue = output(handle);
    return queue == nullptr || queue->drained();
}

uint64_t VirtualWaveService::overrunCount(HWAVEIN handle) const
{
    std::lock_guard lock(mutex_);
    const InputQueue *queue = input(handle);
    return queue ? queue->overruns() : 0;
}

void VirtualWaveService::advance(size_t frames)
{
    std::lock_guard lock(mutex_);
    driver_.advance(frames);
}

void VirtualWaveService::unplug()
{
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    driver_.stop();
    if (output_)
        output_->queue->deviceLost();
    if (input_)
        input_->queue->deviceLost();
}

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices)
{
    VirtualConfig config;
    if (withDevices) {
        config = VirtualConfig::fromEnvironment(std::cerr);
    } else {
        config.hasInput = false;
        config.hasOutput = false;
    }
    return std::make_unique<VirtualWaveService>(config);
}
