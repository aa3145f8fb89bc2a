#pragma once

#include "wave/RateStage.h"
#include "wave/RateWatch.h"
#include "wave/StallWatch.h"
#include "wave/StreamCore.h"
#include "wave/WaveBackend.h"
#include "wave/portaudio/PortAudioDevices.h"

#include <portaudio.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

// One open PortAudio stream serving one output or input queue from PortAudio's callback: the
// callback hands each period to OutputQueue::render() or InputQueue::capture() and nothing else,
// so the header semantics are those of the shared stream core. The stream runs from open to
// close; pause, restart, start, stop and reset act on the queue, never on the stream, so the
// device keeps its clock and output headers follow each other without gaps.
//
// A stream that ends without being asked to (the sound server went away, a USB device was
// pulled) hands its queue to the core's lost-device path. The queue must outlive the stream.
class PortAudioStream : public WaveDriver
{
public:
    explicit PortAudioStream(OutputQueue &queue);
    explicit PortAudioStream(InputQueue &queue);
    // Stops the callback (within a period or two) and closes the stream.
    ~PortAudioStream() override;
    PortAudioStream(const PortAudioStream &) = delete;
    PortAudioStream &operator=(const PortAudioStream &) = delete;

    // Opens and starts the stream; a wave service result code.
    MMRESULT open(const StreamRequest &request);

    // Engine thread: a stream PortAudio no longer runs, although nobody stopped it, is a lost
    // device. Covers host APIs that end a stream without calling its finished callback, and a
    // server that hangs, under which the callbacks just stop.
    void checkAlive() override;

    // Callbacks in which PortAudio reported that the device itself ran dry or overflowed: the
    // callback came too late, because the machine was too busy to run it in time. Unlike the
    // queue's underruns and overruns, these happen with headers queued.
    uint64_t deviceXruns() const override { return deviceXruns_.load(std::memory_order_relaxed); }
    double streamTime() const override;

private:
    MMRESULT tryOpen(const StreamRequest &request);
    PaError openAt(const PaStreamParameters &parameters, double rate,
                   unsigned long framesPerBuffer);
    // The rate a device that refused `refused` opens at; 0 when none it can be converted to.
    double ownRate(const PaStreamParameters &parameters, double refused) const;
    static int renderCallback(const void *input, void *output, unsigned long frames,
                              const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags flags,
                              void *self);
    static int captureCallback(const void *input, void *output, unsigned long frames,
                               const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags flags,
                               void *self);
    static void finishedCallback(void *self);
    // Output: the frames rendered so far that the device has not yet played, from the times
    // PortAudio passes to the callback that just rendered `frames` frames.
    uint64_t framesStillInDevice(const PaStreamCallbackTimeInfo *time, unsigned long frames) const;

    // The times of the period about to be handed over, for the queue's stream clock; `at` is
    // PortAudio's DAC (output) or ADC (input) time of its first frame.
    PeriodTimes timePeriod(double at, const PaStreamCallbackTimeInfo *time, unsigned long frames,
                           bool xrun) noexcept;
    // Audio thread, at the start of each callback: a device found running at another rate than
    // it was opened at is converted from then on.
    void watchRate(unsigned long frames, const PaStreamCallbackTimeInfo *time, bool xrun) noexcept;
    // JACK: the time at which the server's cycle that called back began, in the stream's time.
    double jackCycleStart(double now, unsigned long frames, bool xrun) noexcept;
    void joinJackStreams();
    void close();

    HeaderQueue &queue_;
    OutputQueue *output_ = nullptr;
    InputQueue *input_ = nullptr;
    // Where the device runs at another rate than the stream, the conversion between them.
    std::unique_ptr<OutputRateStage> outputStage_;
    std::unique_ptr<InputRateStage> inputStage_;
    RateStage *stage_ = nullptr;
    PaStream *stream_ = nullptr;
    // Set before this side stops the stream, so its finished callback is not taken for a loss.
    std::atomic<bool> closing_ {false};
    std::atomic<uint64_t> deviceXruns_ {0};
    // The steady clock less the stream's clock, as the latest period found them: the engine's
    // thread reads the stream's clock from it without a call into the sound library, which may
    // take the stream's lock under the callback's feet. 0 before the first period.
    std::atomic<double> clockOffset_ {0};
    StallWatch stalls_;
    // The callbacks stopped coming: PortAudio's thread waits on a server that does not answer,
    // and would wait out a stop for ever, so closing cancels it.
    bool stalled_ = false;
    std::atomic<pthread_t> callbackThread_ {}; // the thread of the latest callback
    // Set before the stream starts: the rate PortAudio opened the device at.
    double openedRate_ = 0;
    RateWatch rateWatch_ {0};
    // Audio thread only: the server's frame count at the latest period, and its frames.
    double lastServerFrames_ = 0;
    unsigned long lastFrames_ = 0;
    // Set before the stream starts, and by the audio thread when it finds the device running at
    // another rate: the device's frames per second, and the latency PortAudio
    // reported at open, in frames (output: for a callback whose timing says nothing) and in
    // seconds.
    double rate_ = 0;
    double reportedLatencyFrames_ = 0;
    double reportedLatency_ = 0; // seconds, either direction
    // An input that takes PortAudio's float samples and rounds them itself (JACK).
    bool floatInput_ = false;
    // A JACK stream's times are moved by origin_ onto those of the other JACK streams.
    bool jack_ = false;
    double origin_ = 0;
    // Audio thread only: a JACK stream's frames so far and the lead of the server's frame time.
    uint64_t jackFrames_ = 0;
    double jackLead_ = 0;
    bool jackLeadKnown_ = false;
};
