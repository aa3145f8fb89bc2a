#include "wave/portaudio/PortAudioStream.h"

#include <algorithm>
#include <cmath>

PortAudioStream::PortAudioStream(OutputQueue &queue)
    : queue_(queue)
    , output_(&queue)
{
}

PortAudioStream::PortAudioStream(InputQueue &queue)
    : queue_(queue)
    , input_(&queue)
{
}

PortAudioStream::~PortAudioStream()
{
    close();
}

MMRESULT PortAudioStream::open(const StreamRequest &request)
{
    const bool output = output_ != nullptr;
    const PaStreamParameters *parameters = &request.parameters;
    PaError error
        = Pa_OpenStream(&stream_, output ? nullptr : parameters, output ? parameters : nullptr,
                        request.sampleRate, request.framesPerBuffer, paClipOff | paDitherOff,
                        output ? renderCallback : captureCallback, this);
    if (error != paNoError) {
        stream_ = nullptr;
        return resultOf(error);
    }
    rate_ = request.sampleRate;
    if (const PaStreamInfo *info = Pa_GetStreamInfo(stream_); info != nullptr) {
        reportedLatency_ = output ? info->outputLatency : info->inputLatency;
        reportedLatencyFrames_ = reportedLatency_ * request.sampleRate;
    }
    error = Pa_SetStreamFinishedCallback(stream_, finishedCallback);
    if (error == paNoError)
        error = Pa_StartStream(stream_);
    if (error != paNoError) {
        close();
        return resultOf(error);
    }
    return MMSYSERR_NOERROR;
}

void PortAudioStream::close()
{
    if (stream_ == nullptr)
        return;
    closing_.store(true);
    // Stopping lets PortAudio's thread leave between two periods. Aborting would cancel it
    // wherever it is, possibly inside a sound server's client library holding that library's
    // lock, which the next stream would then wait for forever. Either way the thread has ended
    // (and with it any finished callback) when this returns.
    if (Pa_IsStreamStopped(stream_) == 0)
        Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

void PortAudioStream::checkAlive()
{
    if (stream_ == nullptr || closing_.load() || queue_.hasFailed())
        return;
    if (Pa_IsStreamActive(stream_) != 1)
        queue_.deviceLost();
}

uint64_t PortAudioStream::framesStillInDevice(const PaStreamCallbackTimeInfo *time,
                                              unsigned long frames) const
{
    // The buffer just rendered is heard from outputBufferDacTime on; what lies between now and
    // then was rendered by the callbacks before it. Host APIs that give no times leave the
    // latency reported at open as the best guess.
    double ahead = reportedLatencyFrames_;
    if (time != nullptr && time->outputBufferDacTime > 0 && time->currentTime > 0)
        ahead = std::max(0.0, (time->outputBufferDacTime - time->currentTime) * rate_);
    return frames + static_cast<uint64_t>(std::ceil(ahead));
}

int PortAudioStream::renderCallback(const void *, void *output, unsigned long frames,
                                    const PaStreamCallbackTimeInfo *time,
                                    PaStreamCallbackFlags flags, void *self)
{
    auto *stream = static_cast<PortAudioStream *>(self);
    if (flags & (paOutputUnderflow | paOutputOverflow))
        stream->deviceXruns_.fetch_add(1, std::memory_order_relaxed);
    stream->timePeriod(time != nullptr ? time->outputBufferDacTime : 0, time);
    stream->output_->render(output, frames);
    stream->output_->stillInDevice(stream->framesStillInDevice(time, frames));
    return paContinue;
}

int PortAudioStream::captureCallback(const void *input, void *, unsigned long frames,
                                     const PaStreamCallbackTimeInfo *time,
                                     PaStreamCallbackFlags flags, void *self)
{
    auto *stream = static_cast<PortAudioStream *>(self);
    if (flags & (paInputOverflow | paInputUnderflow))
        stream->deviceXruns_.fetch_add(1, std::memory_order_relaxed);
    // PortAudio passes no input when the device delivered none for this period.
    if (input != nullptr) {
        stream->timePeriod(time != nullptr ? time->inputBufferAdcTime : 0, time);
        stream->input_->capture(input, frames);
    }
    return paContinue;
}

void PortAudioStream::timePeriod(double at, const PaStreamCallbackTimeInfo *time) noexcept
{
    // Some host APIs leave currentTime at 0; the stream's own clock is the same one.
    double now = time != nullptr ? time->currentTime : 0;
    if (now <= 0)
        now = Pa_GetStreamTime(stream_);
    queue_.timePeriod(at, now, reportedLatency_);
}

void PortAudioStream::finishedCallback(void *self)
{
    // Runs outside the stream callback (on the audio thread as it ends, or in the thread that
    // stopped the stream), where the core allows a lost device to be reported.
    auto *stream = static_cast<PortAudioStream *>(self);
    if (!stream->closing_.load())
        stream->queue_.deviceLost();
}
