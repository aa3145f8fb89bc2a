#pragma once

#include "wave/HeaderQueue.h"
#include "wave/InputTap.h"

// One open input stream: the headers the engine added, filled in the order added once the
// stream is started. A backend calls capture() from its audio thread once per period.
class InputQueue : public HeaderQueue
{
public:
    InputQueue(const WAVEFORMATEX &format, CompletionSignal &signal);

    // Engine thread. add: as OutputQueue::write; the header's bytes recorded start at 0.
    MMRESULT add(WAVEHDR *header, uint32_t size);
    // MMSYSERR_NODRIVER after the device was lost.
    MMRESULT start();
    // Stops filling; a partly filled front header comes back done with the bytes it holds,
    // empty ones stay queued for the next start.
    MMRESULT stop();
    // Stops filling; every queued header comes back done, each with the bytes it holds.
    MMRESULT reset();

    bool isStarted() const { return started_.load(); }

    // Engine thread: `tap` hears every period captured from now on (InputTap); null: none.
    void setTap(InputTap *tap);

    // Each time sound arrived, while started, with no header queued to take it (one stretch
    // of lost input counts once).
    uint64_t overruns() const { return overruns_.load(); }

    // Audio thread: stores `frames` frames from `in` into the queued headers while started;
    // ignores them otherwise. Lock-free, allocates nothing.
    void capture(const void *in, size_t frames) noexcept;
    // The same from float samples (full scale ±1, as a sound server that mixes in floats hands
    // them over), each rounded to the nearest step of the stream's format: the steps of 16-bit
    // sound carried as floats come back as they were.
    void captureFloat(const float *in, size_t frames) noexcept;

protected:
    void forgetPosition() override;
    void beforeQueue(WAVEHDR *header) override;

private:
    // Copies into the headers; sets `finished` when a header came back. Returns bytes stored.
    size_t record(const unsigned char *in, size_t bytes, bool &finished) noexcept;
    // Converts and hands to the tap every frame; stores them while `recording`.
    size_t recordFloat(const float *in, size_t frames, bool recording, bool &finished) noexcept;
    // Frames in the stream's format to the tap, if there is one.
    void hear(const unsigned char *pcm, size_t frames) noexcept;
    // One period while started: `take` (bool recording, bool &finished -> bytes stored) hands it
    // to the tap, and stores it while the queue may.
    template<typename Take> void capturePeriod(size_t frames, Take take) noexcept;

    std::atomic<bool> started_ {false};
    std::atomic<uint64_t> overruns_ {0};
    bool overrunning_ = false; // consumer side only
    InputTap *tap_ = nullptr; // consumer side only
};
