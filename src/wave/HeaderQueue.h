#pragma once

#include "wave/CompletionSignal.h"
#include "wave/SpscRing.h"
#include "wave/StreamClock.h"
#include "wave/WaveService.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// What output and input streams share: the header checks of prepare and unprepare, the queue
// of headers handed to the device, the hand-back of finished headers, the failure of a vanished
// device, and the rule that keeps the engine's thread and the audio thread apart.
//
// The queue is a single-producer, single-consumer ring: the engine's thread pushes (write, add),
// the audio thread takes from the front. When the engine itself must take headers back (reset,
// stop, a lost device), it first claims the consumer side: the audio side only ever *tries* to
// claim it, and when the engine holds it the audio thread plays silence (or drops input) for
// that one period instead of waiting. The engine, on the other hand, sleeps until the audio
// thread lets go, which takes no longer than one period's copying.
class HeaderQueue
{
public:
    // The most headers one stream holds queued at once; one more gives MMSYSERR_NOMEM.
    static constexpr size_t MaxQueuedHeaders = 1024;

    HeaderQueue(const WAVEFORMATEX &format, CompletionSignal &signal);
    virtual ~HeaderQueue() = default;
    HeaderQueue(const HeaderQueue &) = delete;
    HeaderQueue &operator=(const HeaderQueue &) = delete;

    const WAVEFORMATEX &format() const { return format_; }
    size_t bytesPerFrame() const { return bytesPerFrame_; }

    // Engine thread. Checks the header and sets WHDR_PREPARED; MMSYSERR_INVALPARAM for a null
    // header, a size below sizeof(WAVEHDR) or a null data pointer with a non-zero length.
    MMRESULT prepare(WAVEHDR *header, uint32_t size);
    // Engine thread. Clears WHDR_PREPARED; WAVERR_STILLPLAYING while the header is queued.
    MMRESULT unprepare(WAVEHDR *header, uint32_t size);
    // Engine thread. WAVERR_STILLPLAYING while headers are queued, else MMSYSERR_NOERROR.
    MMRESULT checkClose() const;

    // The device went away: every queued header comes back done (input headers with the bytes
    // they hold), and write, add, start and restart answer MMSYSERR_NODRIVER from now on. Any
    // thread except from inside render() or capture().
    void deviceLost();
    bool hasFailed() const { return failed_.load(); }

    size_t queuedHeaders() const { return queue_.size(); }

    // Audio thread, just before render() or capture(): the times of the period about to be
    // handed over (see ClockStamp). That call notes them with the period's frame counts for the
    // engine to take from clock(), before any header it finishes comes back; a period without
    // times is noted with time 0.
    void timePeriod(double time, double now, double latency) noexcept;
    StreamClock &clock() { return clock_; }

protected:
    // Engine thread: the shared part of write and add.
    MMRESULT enqueue(WAVEHDR *header, uint32_t size);
    // The audio side's place in the front header is about to be forgotten (the queue was
    // emptied by the engine); called with the consumer side claimed.
    virtual void forgetPosition() = 0;
    // Called by enqueue() just before the header becomes visible to the audio side.
    virtual void beforeQueue(WAVEHDR *) { }

    // Audio side: claim the consumer side without waiting; false when the engine holds it.
    bool tryEnterAudio() noexcept;
    void leaveAudio() noexcept;

    // Engine side: holds the consumer side for its lifetime, sleeping until it is free.
    class EngineAccess
    {
    public:
        explicit EngineAccess(HeaderQueue &queue);
        ~EngineAccess();
        EngineAccess(const EngineAccess &) = delete;
        EngineAccess &operator=(const EngineAccess &) = delete;

    private:
        HeaderQueue &queue_;
    };

    // Audio side, once per period: how many of its frames came from or went into headers,
    // after `leadFrames` that held none (noted as a stamp of their own, so that a stamp's header
    // frames are always its first).
    void notePeriod(size_t dataFrames, size_t frames, size_t leadFrames = 0) noexcept;

    // Consumer side: pops the front header and marks it done.
    void finishFront() noexcept;
    // Consumer side, engine holding access: every queued header comes back done.
    void returnAll() noexcept;

    const uint32_t bytesPerFrame_;
    SpscRing<WAVEHDR *> queue_;
    CompletionSignal &signal_;

private:
    static void markDone(WAVEHDR *header) noexcept;

    enum : uint32_t { Free, Audio, Engine };
    WAVEFORMATEX format_;
    std::atomic<uint32_t> owner_ {Free};
    std::atomic<uint32_t> engineWaiting_ {0};
    std::atomic<bool> failed_ {false};
    // Audio side only: frames and header frames before this period, and its times.
    uint64_t framesBefore_ = 0;
    uint64_t dataBefore_ = 0;
    double periodTime_ = 0;
    double periodNow_ = 0;
    double periodLatency_ = 0;
    StreamClock clock_;
};
