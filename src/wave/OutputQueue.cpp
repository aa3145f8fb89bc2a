/*
 * Plays the queued headers into the device's periods and works out when the listener has heard the
 * last of them. render() claims the consumer side, fills the period through play() or, with a mix
 * set, playMixed(), pads it with silence and signals the engine if a header came back. The frame
 * counts it keeps let stillInDevice() tell how far the listener is, which drained() compares with
 * the end of the header data.
 */
#include "wave/OutputQueue.h"

#include <algorithm>
#include <cstring>

OutputQueue::OutputQueue(const WAVEFORMATEX &format, CompletionSignal &signal)
    : HeaderQueue(format, signal)
    , silence_(format.wBitsPerSample == 8 ? 0x80 : 0) // 8-bit samples are unsigned
{
}

MMRESULT OutputQueue::write(WAVEHDR *header, uint32_t size)
{
    return enqueue(header, size);
}

MMRESULT OutputQueue::pause()
{
    if (hasFailed())
        return MMSYSERR_NODRIVER;
    paused_.store(true);
    return MMSYSERR_NOERROR;
}

MMRESULT OutputQueue::restart()
{
    if (hasFailed())
        return MMSYSERR_NODRIVER;
    paused_.store(false);
    return MMSYSERR_NOERROR;
}

MMRESULT OutputQueue::reset()
{
    {
        EngineAccess access(*this);
        // The position is forgotten but the frame counts are kept, so drained() may stay false
        // until the device has played what was already rendered.
        returnAll();
    }
    signal_.notify();
    return MMSYSERR_NOERROR;
}

void OutputQueue::setMix(OutputMix *mix)
{
    // render() uses the mix only under its own claim, so the former mix is out of use once this
    // returns.
    EngineAccess access(*this);
    mix_ = mix;
}

void OutputQueue::forgetPosition()
{
    offset_ = 0;
    // Silence after a reset is no underrun until another header has been reached.
    fed_ = false;
    starved_ = false;
}

size_t OutputQueue::render(void *out, size_t frames) noexcept
{
    auto *bytes = static_cast<unsigned char *>(out);
    const size_t wanted = frames * bytesPerFrame_;
    size_t played = 0;
    size_t sounded = 0;
    size_t lead = 0; // frames the mix sounded before any header
    bool finished = false;
    if (tryEnterAudio()) {
        OutputMix *const mix = mix_;
        if (!paused_.load(std::memory_order_relaxed) && !hasFailed()) {
            if (mix != nullptr) {
                lead = mix->leadIn(bytes, frames);
                played = playMixed(bytes + lead * bytesPerFrame_, frames - lead, lead, finished)
                    * bytesPerFrame_;
            } else {
                played = play(bytes, wanted, finished);
            }
        }
        const size_t filled = lead * bytesPerFrame_ + played;
        // The silence goes in before finishPeriod(), which may add sound anywhere in the period.
        // It runs while paused too, so what the mix adds is still heard then.
        std::memset(bytes + filled, silence_, wanted - filled);
        sounded = filled;
        if (mix != nullptr) {
            const size_t added
                = mix->finishPeriod(bytes, frames, rendered_.load(std::memory_order_relaxed));
            // With 4-byte frames, 300 filled frames are 1200 bytes; if the mix added to 480
            // frames, 1920 bytes hold sound.
            sounded = std::max(sounded, added * bytesPerFrame_);
        }
        leaveAudio();
    } else {
        // The engine holds the queue. The place in the front header is left alone, so playing goes
        // on from there if the header is still queued.
        std::memset(bytes, silence_, wanted);
    }
    notePeriod((played + bytesPerFrame_ - 1) / bytesPerFrame_, frames, lead);
    // Advanced only at the end, because noteData() is given positions counted from the start of
    // this period. Only the audio thread writes it, so a load and a store are enough.
    rendered_.store(rendered_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    if (finished)
        signal_.notify();
    return sounded;
}

void OutputQueue::noteData(uint64_t end) noexcept
{
    // Published before the header that ends there is marked done, so the engine never sees the
    // last header back together with an end that does not yet include it.
    dataEnd_.store(end, std::memory_order_release);
}

void OutputQueue::stillInDevice(uint64_t frames) noexcept
{
    const uint64_t rendered = rendered_.load(std::memory_order_relaxed);
    // Limited to what was rendered: a device reporting 500 frames held after 300 rendered gives 0
    // heard, not a wrapped count.
    const uint64_t heard = rendered - std::min(frames, rendered);
    const uint64_t before = heard_.load(std::memory_order_relaxed);
    // The heard count never goes back, even when the device's reports waver.
    if (heard <= before)
        return;
    heard_.store(heard, std::memory_order_release);
    const uint64_t end = dataEnd_.load(std::memory_order_acquire);
    // Notifies just once per end of data, on the report that crosses it: with the end at 3900,
    // going from 3500 to 4000 heard does.
    if (before < end && heard >= end)
        signal_.notify();
}

bool OutputQueue::drained() const
{
    return hasFailed()
        || heard_.load(std::memory_order_acquire) >= dataEnd_.load(std::memory_order_acquire);
}

WAVEHDR *OutputQueue::nextHeader() noexcept
{
    WAVEHDR **front = queue_.front();
    if (front == nullptr) {
        if (fed_ && !starved_) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            starved_ = true;
        }
        return nullptr;
    }
    fed_ = true;
    starved_ = false;
    return *front;
}

size_t OutputQueue::play(unsigned char *out, size_t bytes, bool &finished) noexcept
{
    size_t done = 0;
    while (done < bytes) {
        const WAVEHDR *front = nextHeader();
        if (front == nullptr)
            break;
        const WAVEHDR &header = *front;
        const size_t n = std::min<size_t>(header.dwBufferLength - offset_, bytes - done);
        if (n > 0)
            std::memcpy(out + done, header.lpData + offset_, n);
        offset_ += n;
        done += n;
        // A partly copied frame counts as a whole one: 10 bytes of 4-byte frames end at frame 3.
        noteData(rendered_.load(std::memory_order_relaxed)
                 + (done + bytesPerFrame_ - 1) / bytesPerFrame_);
        if (offset_ == header.dwBufferLength)
            finishHeader(finished);
    }
    return done;
}

// A trailing part of a frame in a header cannot be mixed and is passed over.
size_t OutputQueue::playMixed(unsigned char *out, size_t frames, size_t after,
                              bool &finished) noexcept
{
    const size_t sourceBytes = mix_->sourceFrameBytes();
    size_t done = 0;
    while (done < frames) {
        const WAVEHDR *front = nextHeader();
        if (front == nullptr)
            break;
        const WAVEHDR &header = *front;
        // Whole source frames only: 103 bytes of 8-byte frames give 12, and the last 7 bytes are
        // dropped with the header.
        const size_t left = (header.dwBufferLength - offset_) / sourceBytes;
        const size_t n = std::min(left, frames - done);
        if (n > 0) {
            mix_->mix(reinterpret_cast<const unsigned char *>(header.lpData) + offset_,
                      out + done * bytesPerFrame_, n);
            offset_ += n * sourceBytes;
            done += n;
            noteData(rendered_.load(std::memory_order_relaxed) + after + done);
        }
        // Also true when both are 0, so a header too short for one frame is handed back instead of
        // holding up the loop.
        if (n == left)
            finishHeader(finished);
    }
    return done;
}

void OutputQueue::finishHeader(bool &finished) noexcept
{
    offset_ = 0;
    finishFront();
    finished = true;
}
