#pragma once

#include "wave/HeaderQueue.h"
#include "wave/OutputMix.h"

// One open output stream: the headers the engine wrote, played back to back in the order
// written. A backend calls render() from its audio thread once per period.
class OutputQueue : public HeaderQueue
{
public:
    OutputQueue(const WAVEFORMATEX &format, CompletionSignal &signal);

    // Engine thread. write: WAVERR_UNPREPARED for a header not prepared, WAVERR_STILLPLAYING
    // for one already queued, MMSYSERR_NODRIVER after the device was lost.
    MMRESULT write(WAVEHDR *header, uint32_t size);
    MMRESULT pause();
    MMRESULT restart();
    // Every queued header comes back done at once; the pause state stays as it was.
    MMRESULT reset();

    bool isPaused() const { return paused_.load(); }

    // Engine thread: from now on the headers hold the frames `mix` turns into the device's (see
    // OutputMix); null puts back plain device frames. Takes the consumer side, so no period is
    // rendered half one way and half the other.
    void setMix(OutputMix *mix);

    // Each time the output ran dry after it had played something (one stretch of silence
    // counts once). Silence while paused, or before the first header, does not count.
    uint64_t underruns() const { return underruns_.load(); }

    // Audio thread: fills `frames` frames at `out` from the queued headers, silence where there
    // is nothing to play. Returns the number of bytes that hold sound to be heard, from headers
    // or added by the mix (OutputMix::finishPeriod); they are the first bytes of `out`.
    // Lock-free, allocates nothing.
    size_t render(void *out, size_t frames) noexcept;
    // Audio thread, after render(): how many of the frames rendered so far (silence included)
    // the device still holds, not yet heard. A backend that cannot tell passes 0.
    void stillInDevice(uint64_t frames) noexcept;

    // Engine thread: every header byte rendered so far has been heard, or the device is gone.
    // Once the last header has come back done, this turns true when the device has played it
    // out; the completion signal is notified at that moment.
    bool drained() const;
    // Frames rendered since open (silence included); audio thread, or once it has stopped.
    uint64_t framesRendered() const { return rendered_.load(std::memory_order_relaxed); }

protected:
    void forgetPosition() override;

private:
    // Copies from the headers; returns bytes copied, sets `finished` when a header came back.
    size_t play(unsigned char *out, size_t bytes, bool &finished) noexcept;
    // The same through the mix, `after` frames into the period: returns device frames filled
    // from header frames.
    size_t playMixed(unsigned char *out, size_t frames, size_t after, bool &finished) noexcept;
    // The front header to play from; null, with a stretch of running dry counted, when none.
    WAVEHDR *nextHeader() noexcept;
    // The front header was just taken to its end.
    void finishHeader(bool &finished) noexcept;

    // Marks the rendered frames up to `end` as holding header data.
    void noteData(uint64_t end) noexcept;

    const unsigned char silence_;
    // Frame counts since open: rendered by render(), the end of the last header data rendered,
    // and heard by the listener.
    std::atomic<uint64_t> rendered_ {0};
    std::atomic<uint64_t> dataEnd_ {0};
    std::atomic<uint64_t> heard_ {0};
    std::atomic<bool> paused_ {false};
    std::atomic<uint64_t> underruns_ {0};
    // Consumer side only.
    OutputMix *mix_ = nullptr;
    size_t offset_ = 0; // bytes of the front header already played
    bool fed_ = false; // something was played since open or reset
    bool starved_ = false;
};
