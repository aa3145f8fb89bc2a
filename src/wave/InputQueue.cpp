/*
 * Copies captured sound into the headers the engine queued and hands back each one that fills up.
 * Both capture paths run through capturePeriod(), which claims the consumer side, lets a callback
 * store the period, notes it on the clock and signals the engine. Float input is first converted
 * in small chunks, so record() deals only with bytes in the stream's format. stop(), reset() and
 * setTap() claim the same side, while start() just sets an atomic flag.
 */
#include "wave/InputQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounded to the nearest step, so that a step carried exactly (s / 32768) comes back as s.
void toSigned16(const float *in, size_t samples, unsigned char *out) noexcept
{
    for (size_t i = 0; i < samples; ++i) {
        // Clamped because positive full scale does not fit: 1.0 gives 32768 and is stored as
        // 32767, while -1.0 gives exactly -32768.
        const auto value = static_cast<int16_t>(
            std::clamp(std::lrint(in[i] * 32768.0f), long {-32768}, long {32767}));
        std::memcpy(out + 2 * i, &value, sizeof value);
    }
}

void toUnsigned8(const float *in, size_t samples, unsigned char *out) noexcept
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<unsigned char>(
            std::clamp(std::lrint(in[i] * 128.0f) + 128, long {0}, long {255}));
}

} // namespace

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
    // Cleared before the push, since the audio side may add to the count as soon as the header is
    // in the ring.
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
    // Cleared before the claim: capturePeriod() reads the flag again once it holds the consumer
    // side, so no period after this claim stores anything until the next start().
    started_.store(false);
    bool finished = false;
    {
        EngineAccess access(*this);
        WAVEHDR **front = queue_.front();
        // record() fills one header to its end before the next, so only the front one can be
        // partly filled.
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

void InputQueue::setTap(InputTap *tap)
{
    // The tap is called only under the audio side's claim, so once this returns the former tap is
    // no longer in use.
    EngineAccess access(*this);
    tap_ = tap;
}

template<typename Take> void InputQueue::capturePeriod(size_t frames, Take take) noexcept
{
    if (!started_.load(std::memory_order_relaxed)) {
        notePeriod(0, frames);
        return;
    }
    bool finished = false;
    size_t stored = 0;
    // While the engine holds the queue the period is dropped: nothing is stored and the tap misses
    // it, but notePeriod() still counts its frames.
    if (tryEnterAudio()) {
        stored = take(started_.load() && !hasFailed(), finished);
        leaveAudio();
    }
    notePeriod(stored / bytesPerFrame_, frames);
    if (finished)
        signal_.notify();
}

void InputQueue::hear(const unsigned char *pcm, size_t frames) noexcept
{
    if (tap_ != nullptr)
        tap_->captured(pcm, frames);
}

void InputQueue::capture(const void *in, size_t frames) noexcept
{
    const auto *pcm = static_cast<const unsigned char *>(in);
    capturePeriod(frames, [&](bool recording, bool &finished) -> size_t {
        hear(pcm, frames);
        return recording ? record(pcm, frames * bytesPerFrame_, finished) : 0;
    });
}

void InputQueue::captureFloat(const float *in, size_t frames) noexcept
{
    capturePeriod(frames, [&](bool recording, bool &finished) {
        return recordFloat(in, frames, recording, finished);
    });
}

// Converted a stretch of whole frames at a time on the stack, so that the headers are filled as
// from capture() and the tap hears the same samples; the tap hears the frames no header takes.
size_t InputQueue::recordFloat(const float *in, size_t frames, bool recording,
                               bool &finished) noexcept
{
    constexpr size_t ChunkSamples = 512;
    const bool eightBit = format().wBitsPerSample == 8;
    const size_t sampleBytes = eightBit ? 1 : 2;
    const size_t channels = std::max<size_t>(format().nChannels, 1);
    // Stereo gives 256 frames a chunk, six channels 85; at least 1, so that the loop advances.
    const size_t chunkFrames = std::max<size_t>(ChunkSamples / channels, 1);
    size_t stored = 0;
    for (size_t at = 0; at < frames; at += chunkFrames) {
        const size_t n = std::min(chunkFrames, frames - at) * channels;
        unsigned char chunk[ChunkSamples * 2];
        if (n > ChunkSamples)
            break; // more channels than a chunk holds: no format the service opens
        if (eightBit)
            toUnsigned8(in + at * channels, n, chunk);
        else
            toSigned16(in + at * channels, n, chunk);
        hear(chunk, n / channels);
        if (recording) {
            const size_t done = record(chunk, n * sampleBytes, finished);
            stored += done;
            // After a chunk that did not fit, a header queued meanwhile must wait for the next
            // period, or the stored sound would skip frames in its middle.
            recording = done == n * sampleBytes; // no header for the rest
        }
    }
    return stored;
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
        // With 900 of 1000 bytes recorded and 400 coming in, 100 go here and 300 to the next
        // header. A zero-length header takes none and comes back at once.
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
