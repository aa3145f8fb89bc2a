/*
 * Turns the engine's wave calls into work on per-handle streams, each a header queue paired with
 * the backend driver that serves it. Calls that name a device go to the backend; calls that name a
 * handle look the stream up in the output or input map and run on its queue or driver while the
 * mutex is held. Opening builds the queue, then the driver, and only then gives out a handle;
 * closing asks the queue first and then drops both. The two maps share one handle counter, so a
 * call that takes a bare handle can search outputs and then inputs without mixing them up.
 */
#include "wave/WaveFront.h"

#include <cstring>

WaveFront::WaveFront(std::unique_ptr<WaveBackend> backend)
    : backend_(std::move(backend))
{
}

WaveFront::~WaveFront()
{
    // Streams first: the backend serves them until they stop.
    std::lock_guard lock(mutex_);
    outputs_.clear();
    inputs_.clear();
}

// Nothing is cached here: the backend is asked each time, so an id taken from an earlier count may
// be gone later, which is why open() checks it again.
uint32_t WaveFront::waveInGetNumDevs()
{
    std::lock_guard lock(mutex_);
    return backend_->count(WaveDirection::Input);
}

uint32_t WaveFront::waveOutGetNumDevs()
{
    std::lock_guard lock(mutex_);
    return backend_->count(WaveDirection::Output);
}

// The device is checked before the arguments, so a bad id with a null record gives
// MMSYSERR_BADDEVICEID. A device that cannot be described gives the same code, and the caller's
// record is written only on success.
template<typename Caps>
MMRESULT WaveFront::getCaps(WaveDirection direction, int deviceId, Caps *caps, uint32_t size)
{
    std::lock_guard lock(mutex_);
    const auto found = backend_->describe(direction, deviceId);
    if (!found)
        return MMSYSERR_BADDEVICEID;
    if (caps == nullptr || size < sizeof(Caps))
        return MMSYSERR_INVALPARAM;
    *caps = Caps {};
    // The view points into found->name, which has to live until the copy. At most 31 bytes come
    // back, and the record was just zeroed, so no terminator is written: of a 40-character ASCII
    // name, 31 bytes are copied and the last byte of szPname stays 0.
    const std::string_view name = capabilityName(found->name);
    std::memcpy(caps->szPname, name.data(), name.size());
    caps->wChannels = found->channels;
    caps->dwFormats = found->formats;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveFront::waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size)
{
    return getCaps(WaveDirection::Input, deviceId, caps, size);
}

MMRESULT WaveFront::waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size)
{
    return getCaps(WaveDirection::Output, deviceId, caps, size);
}

// Goes to the backend rather than through the capability record, as the service's default does, so
// a long name is not cut at 31 bytes.
std::string WaveFront::getName(WaveDirection direction, int deviceId)
{
    std::lock_guard lock(mutex_);
    return backend_->name(direction, deviceId);
}

std::string WaveFront::waveInGetDevName(int deviceId)
{
    return getName(WaveDirection::Input, deviceId);
}

std::string WaveFront::waveOutGetDevName(int deviceId)
{
    return getName(WaveDirection::Output, deviceId);
}

WaveDeviceDetails WaveFront::inputDeviceDetails(int deviceId)
{
    std::lock_guard lock(mutex_);
    return backend_->details(WaveDirection::Input, deviceId);
}

WaveDeviceDetails WaveFront::outputDeviceDetails(int deviceId)
{
    std::lock_guard lock(mutex_);
    return backend_->details(WaveDirection::Output, deviceId);
}

// Does every step under one lock and writes *handle only on success. A failure after the queue is
// built frees it with the local stream, and no handle number is used up.
template<typename Queue>
MMRESULT WaveFront::open(Streams<Queue> &streams, WaveDirection direction, uint32_t *handle,
                         int deviceId, const WAVEFORMATEX *format)
{
    std::lock_guard lock(mutex_);
    if (!backend_->has(direction, deviceId))
        return MMSYSERR_BADDEVICEID;
    if (handle == nullptr || format == nullptr)
        return MMSYSERR_INVALPARAM;
    Stream<Queue> stream;
    // The queue lives on the heap because the driver is opened on a reference to it: moving the
    // stream into the map moves only the pointer, and the queue keeps its address.
    stream.queue = std::make_unique<Queue>(*format, signal_);
    WaveBackend::Opened opened = backend_->open(deviceId, *format, *stream.queue);
    if (opened.result != MMSYSERR_NOERROR)
        return opened.result;
    stream.driver = std::move(opened.driver);
    *handle = nextHandle_++;
    // Numbers start at 1 and run across both directions: an output opened first is 1, an input
    // opened next is 2.
    streams.emplace(*handle, std::move(stream));
    return MMSYSERR_NOERROR;
}

MMRESULT WaveFront::waveOutOpen(HWAVEOUT *handle, int deviceId, const WAVEFORMATEX *format)
{
    return open(outputs_, WaveDirection::Output, handle, deviceId, format);
}

MMRESULT WaveFront::waveInOpen(HWAVEIN *handle, int deviceId, const WAVEFORMATEX *format)
{
    return open(inputs_, WaveDirection::Input, handle, deviceId, format);
}

// The call runs with the lock held, so the stream cannot be closed under it, and its result is
// passed on unchanged. The handle is looked up first, so an unknown one is reported before
// anything about the header.
template<typename Queue, typename Call>
MMRESULT WaveFront::onQueue(Streams<Queue> &streams, uint32_t handle, Call call)
{
    std::lock_guard lock(mutex_);
    const auto found = streams.find(handle);
    return found == streams.end() ? MMSYSERR_INVALHANDLE : call(*found->second.queue);
}

MMRESULT WaveFront::waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(outputs_, handle,
                   [&](OutputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT WaveFront::waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(outputs_, handle, [&](OutputQueue &queue) { return queue.write(header, size); });
}

MMRESULT WaveFront::waveOutPause(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.pause(); });
}

MMRESULT WaveFront::waveOutRestart(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.restart(); });
}

MMRESULT WaveFront::waveOutReset(HWAVEOUT handle)
{
    return onQueue(outputs_, handle, [](OutputQueue &queue) { return queue.reset(); });
}

MMRESULT WaveFront::waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(outputs_, handle,
                   [&](OutputQueue &queue) { return queue.unprepare(header, size); });
}

// A header queued already holds frames of the other kind, so the mix changes only between runs.
bool WaveFront::setOutputMix(HWAVEOUT handle, OutputMix *mix)
{
    const MMRESULT rc = onQueue(outputs_, handle, [mix](OutputQueue &queue) {
        // This code never reaches the caller, who sees false both for headers still queued and for
        // an unknown handle. Taking the mix off with null is held to the same rule.
        if (queue.queuedHeaders() != 0)
            return WAVERR_STILLPLAYING;
        queue.setMix(mix);
        return MMSYSERR_NOERROR;
    });
    return rc == MMSYSERR_NOERROR;
}

// Unlike the output mix, a tap may be changed while headers are queued; only an unknown handle
// makes this false.
bool WaveFront::setInputTap(HWAVEIN handle, InputTap *tap)
{
    return onQueue(inputs_, handle,
                   [tap](InputQueue &queue) {
                       queue.setTap(tap);
                       return MMSYSERR_NOERROR;
                   })
        == MMSYSERR_NOERROR;
}

MMRESULT WaveFront::waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle, [&](InputQueue &queue) { return queue.prepare(header, size); });
}

MMRESULT WaveFront::waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle, [&](InputQueue &queue) { return queue.add(header, size); });
}

MMRESULT WaveFront::waveInStart(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.start(); });
}

MMRESULT WaveFront::waveInStop(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.stop(); });
}

MMRESULT WaveFront::waveInReset(HWAVEIN handle)
{
    return onQueue(inputs_, handle, [](InputQueue &queue) { return queue.reset(); });
}

MMRESULT WaveFront::waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size)
{
    return onQueue(inputs_, handle,
                   [&](InputQueue &queue) { return queue.unprepare(header, size); });
}

template<typename Queue> MMRESULT WaveFront::close(Streams<Queue> &streams, uint32_t handle)
{
    std::lock_guard lock(mutex_);
    const auto found = streams.find(handle);
    if (found == streams.end())
        return MMSYSERR_INVALHANDLE;
    // Any nonzero code from the queue refuses the close and leaves the stream open under the same
    // handle.
    if (const MMRESULT rc = found->second.queue->checkClose())
        return rc;
    // Erasing destroys the driver before the queue, so the audio thread has let go of the queue
    // when it is freed.
    streams.erase(found);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveFront::waveOutClose(HWAVEOUT handle)
{
    return close(outputs_, handle);
}

MMRESULT WaveFront::waveInClose(HWAVEIN handle)
{
    return close(inputs_, handle);
}

// The drivers are checked before the sleep, so that a loss noticed here can still end this wait.
// The inner block releases the lock first; otherwise it would be held for the whole timeout.
bool WaveFront::waitForCompletion(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard lock(mutex_);
        // No null check is needed: open() stores a stream only after the backend reported success,
        // which comes with a driver.
        for (auto &entry : outputs_)
            entry.second.driver->checkAlive();
        for (auto &entry : inputs_)
            entry.second.driver->checkAlive();
    }
    return signal_.wait(timeout);
}

// Takes no lock. The pointer is good only until the stream is erased, so callers finish with it
// before they release theirs.
template<typename Queue>
const Queue *WaveFront::find(const Streams<Queue> &streams, uint32_t handle)
{
    const auto found = streams.find(handle);
    return found == streams.end() ? nullptr : found->second.queue.get();
}

uint64_t WaveFront::underrunCount(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const OutputQueue *queue = find(outputs_, handle);
    return queue ? queue->underruns() : 0;
}

bool WaveFront::outputDrained(HWAVEOUT handle) const
{
    std::lock_guard lock(mutex_);
    const OutputQueue *queue = find(outputs_, handle);
    // An unknown handle counts as drained, so a caller waiting for the sound to end does not wait
    // forever on a closed output.
    return queue == nullptr || queue->drained();
}

uint64_t WaveFront::overrunCount(HWAVEIN handle) const
{
    std::lock_guard lock(mutex_);
    const InputQueue *queue = find(inputs_, handle);
    return queue ? queue->overruns() : 0;
}

// T is deduced from both `none` and the explicit result, so `none` must have the exact type
// wanted: a plain 0 would make T an int and narrow a 64-bit count, hence uint64_t {0} and 0.0 in
// the callers.
template<typename T, typename Read> T WaveFront::onDriver(uint32_t handle, T none, Read read) const
{
    std::lock_guard lock(mutex_);
    if (const auto found = outputs_.find(handle); found != outputs_.end())
        return read(*found->second.driver);
    if (const auto found = inputs_.find(handle); found != inputs_.end())
        return read(*found->second.driver);
    return none;
}

uint64_t WaveFront::deviceXruns(uint32_t handle) const
{
    return onDriver(handle, uint64_t {0},
                    [](const WaveDriver &driver) { return driver.deviceXruns(); });
}

double WaveFront::streamTime(uint32_t handle) const
{
    return onDriver(handle, 0.0, [](const WaveDriver &driver) { return driver.streamTime(); });
}

// The stamps belong to the queue, not the driver, so this searches the two maps itself instead of
// using onDriver(). An unknown handle leaves `into` untouched.
size_t WaveFront::takeClockStamps(uint32_t handle, std::vector<ClockStamp> &into)
{
    std::lock_guard lock(mutex_);
    if (const auto found = outputs_.find(handle); found != outputs_.end())
        return found->second.queue->clock().take(into);
    if (const auto found = inputs_.find(handle); found != inputs_.end())
        return found->second.queue->clock().take(into);
    return 0;
}

void WaveFront::setBufferHint(const WaveBufferHint &hint)
{
    std::lock_guard lock(mutex_);
    backend_->setBufferHint(hint);
}
