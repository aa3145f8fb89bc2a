/*
 * Fills queued headers with captured sound. capture() claims the consumer side, record() copies
 * into the front header and hands back each one that is full, and the signal follows once the
 * claim is released. stop() and reset() clear started_ before they claim the same side, so nothing
 * more is stored while they take headers back.
 */
#include "wave/InputQueue.h"

#include <algorithm>
#include <cstring>

InputQueue::InputQueue(const WAVEFORMATEX &format, CompletionSignal &signal)
    : HeaderQueue(format, signal)
{
}

MMRESULT InputQueue::add(WAVEHDR *header, uint32_t size)
{
    return enqueue(header, size);
}

void InputQueue::beforeQueue(WAVEHDR *header)
{
    // record() uses this count as its write position, so a reused header must be back at 0 before
    // the audio side can see it.
    header->dwBytesRecorded.store(0);
}

MMRESULT InputQueue::start()
{
    if (hasFailed())
        return MMSYSERR_NODRIVER;
    started_.store(true);
    return MMSYSERR_NOERROR;
}

MMRESULT InputQueue::stop()
{
    started_.store(false);
    bool finished = false;
    {
        EngineAccess access(*this);
        // Headers fill strictly in order, so only the front one can be partly filled.
        WAVEHDR **front = queue_.front();
        if (front != nullptr && (*front)->dwBytesRecorded.load() > 0) {
            finishFront();
            finished = true;
        }
    }
    if (finished)
        signal_.notify();
    return MMSYSERR_NOERROR;
}

MMRESULT InputQueue::reset()
{
    started_.store(false);
    {
        EngineAccess access(*this);
        returnAll();
    }
    signal_.notify();
    return MMSYSERR_NOERROR;
}

void InputQueue::forgetPosition()
{
    overrunning_ = false;
}

void InputQueue::capture(const void *in, size_t frames) noexcept
{
    if (!started_.load(std::memory_order_relaxed)) {
        notePeriod(0, frames);
        return;
    }
    bool finished = false;
    size_t stored = 0;
    if (tryEnterAudio()) {
        // Tested again under the claim, since stop() may have cleared the flag after the first
        // test.
        if (started_.load() && !hasFailed())
            stored
                = record(static_cast<const unsigned char *>(in), frames * bytesPerFrame_, finished);
        leaveAudio();
    }
    notePeriod(stored / bytesPerFrame_, frames);
    if (finished)
        signal_.notify();
}

size_t InputQueue::record(const unsigned char *in, size_t bytes, bool &finished) noexcept
{
    size_t done = 0;
    while (done < bytes) {
        WAVEHDR **front = queue_.front();
        if (front == nullptr) {
            if (!overrunning_) {
                overruns_.fetch_add(1, std::memory_order_relaxed);
                overrunning_ = true;
            }
            return done;
        }
        overrunning_ = false;
        WAVEHDR &header = **front;
        const uint32_t recorded = header.dwBytesRecorded.load(std::memory_order_relaxed);
        // With 100 bytes free here and 160 arriving, this pass stores 100 and the next header
        // takes 60. A header of length 0 gives 0 and comes back at once.
        const size_t n = std::min<size_t>(header.dwBufferLength - recorded, bytes - done);
        if (n > 0)
            std::memcpy(header.lpData + recorded, in + done, n);
        header.dwBytesRecorded.store(recorded + static_cast<uint32_t>(n),
                                     std::memory_order_release);
        done += n;
        if (recorded + n == header.dwBufferLength) {
            finishFront();
            finished = true;
        }
    }
    return done;
}
