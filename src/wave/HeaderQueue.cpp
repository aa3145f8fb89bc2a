#include "wave/HeaderQueue.h"

#include "wave/Futex.h"

#include <chrono>

namespace {

uint32_t frameBytes(const WAVEFORMATEX &format)
{
    if (format.nBlockAlign > 0)
        return format.nBlockAlign;
    return std::max<uint32_t>(1, format.nChannels * ((format.wBitsPerSample + 7) / 8));
}

bool validHeader(const WAVEHDR *header, uint32_t size)
{
    return header != nullptr && size >= sizeof(WAVEHDR);
}

} // namespace

HeaderQueue::HeaderQueue(const WAVEFORMATEX &format, CompletionSignal &signal)
    : bytesPerFrame_(frameBytes(format))
    , queue_(MaxQueuedHeaders)
    , signal_(signal)
    , format_(format)
{
}

MMRESULT HeaderQueue::prepare(WAVEHDR *header, uint32_t size)
{
    if (!validHeader(header, size) || (header->lpData == nullptr && header->dwBufferLength > 0))
        return MMSYSERR_INVALPARAM;
    // A queued header is already prepared, and its flags belong to the audio side until it
    // comes back.
    if (!(header->dwFlags.load() & WHDR_INQUEUE))
        header->dwFlags.fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT HeaderQueue::unprepare(WAVEHDR *header, uint32_t size)
{
    if (!validHeader(header, size))
        return MMSYSERR_INVALPARAM;
    if (header->dwFlags.load() & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags.fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT HeaderQueue::checkClose() const
{
    return queue_.empty() ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
}

void HeaderQueue::deviceLost()
{
    failed_.store(true);
    // Pairs with the fence in enqueue(): either this drain sees a header pushed just now, or
    // the pushing side sees the failure and drains it itself.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    {
        EngineAccess access(*this);
        returnAll();
    }
    signal_.notify();
}

MMRESULT HeaderQueue::enqueue(WAVEHDR *header, uint32_t size)
{
    if (!validHeader(header, size))
        return MMSYSERR_INVALPARAM;
    const uint32_t flags = header->dwFlags.load();
    if (!(flags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (failed_.load())
        return MMSYSERR_NODRIVER;
    beforeQueue(header);
    header->dwFlags.store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    if (!queue_.push(header)) {
        header->dwFlags.store(flags);
        return MMSYSERR_NOMEM;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (failed_.load()) {
        {
            EngineAccess access(*this);
            returnAll();
        }
        signal_.notify();
        return MMSYSERR_NODRIVER;
    }
    return MMSYSERR_NOERROR;
}

bool HeaderQueue::tryEnterAudio() noexcept
{
    uint32_t expected = Free;
    return owner_.compare_exchange_strong(expected, Audio, std::memory_order_acquire);
}

void HeaderQueue::leaveAudio() noexcept
{
    owner_.store(Free);
    if (engineWaiting_.load() > 0)
        futex::wakeAll(owner_);
}

HeaderQueue::EngineAccess::EngineAccess(HeaderQueue &queue)
    : queue_(queue)
{
    for (;;) {
        uint32_t holder = Free;
        if (queue_.owner_.compare_exchange_strong(holder, Engine, std::memory_order_acquire))
            return;
        // The holder lets go within one audio period; the timeout only bounds a missed wake.
        queue_.engineWaiting_.fetch_add(1);
        futex::wait(queue_.owner_, holder, std::chrono::milliseconds(5));
        queue_.engineWaiting_.fetch_sub(1);
    }
}

HeaderQueue::EngineAccess::~EngineAccess()
{
    queue_.owner_.store(Free);
    if (queue_.engineWaiting_.load() > 0)
        futex::wakeAll(queue_.owner_);
}

void HeaderQueue::markDone(WAVEHDR *header) noexcept
{
    // Nobody else writes the flags of a queued header, so one store sets both bits at once.
    const uint32_t flags = header->dwFlags.load(std::memory_order_relaxed);
    header->dwFlags.store((flags | WHDR_DONE) & ~WHDR_INQUEUE, std::memory_order_release);
}

void HeaderQueue::finishFront() noexcept
{
    WAVEHDR *header = *queue_.front();
    // Out of the ring before the done bit: once the engine sees the bit it may queue the same
    // header again at once.
    queue_.pop();
    markDone(header);
}

void HeaderQueue::returnAll() noexcept
{
    while (queue_.front() != nullptr)
        finishFront();
    forgetPosition();
}

void HeaderQueue::notePeriod(size_t dataFrames, size_t frames, size_t leadFrames) noexcept
{
    if (leadFrames > 0 && dataFrames > 0 && leadFrames < frames) {
        clock_.note({framesBefore_, dataBefore_, 0, static_cast<uint32_t>(leadFrames), periodTime_,
                     periodNow_, periodLatency_});
        framesBefore_ += leadFrames;
        frames -= leadFrames;
        if (periodTime_ != 0 && format_.nSamplesPerSec > 0) {
            periodTime_ += double(leadFrames) / format_.nSamplesPerSec;
        }
    }
    clock_.note({framesBefore_, dataBefore_, static_cast<uint32_t>(dataFrames),
                 static_cast<uint32_t>(frames), periodTime_, periodNow_, periodLatency_});
    framesBefore_ += frames;
    dataBefore_ += dataFrames;
    periodTime_ = periodNow_ = periodLatency_ = 0;
}

void HeaderQueue::timePeriod(double time, double now, double latency) noexcept
{
    periodTime_ = time;
    periodNow_ = now;
    periodLatency_ = latency;
}
