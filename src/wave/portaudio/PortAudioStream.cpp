#include "wave/portaudio/PortAudioStream.h"

#include "wave/portaudio/SoundLibraryMessages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The JACK streams open now, so that one opened while another is open can take its origin from
// it. Touched only where streams open and close, never by a callback.
std::mutex jackStreamsMutex;
std::vector<const PortAudioStream *> jackStreams;

constexpr std::chrono::milliseconds BusyServerPause {150};

// The rates a device that runs at one rate only may run at, the likeliest first.
constexpr double CommonRates[] = {48000, 44100, 96000, 88200, 32000, 22050, 16000, 11025, 8000};

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool onJack(PaDeviceIndex device)
{
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    const PaHostApiInfo *api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    return api != nullptr && api->type == paJACK;
}

} // namespace

PortAudioStream::PortAudioStream(OutputQueue &queue)
    : queue_(queue)
    , output_(&queue)
    , outputStage_(std::make_unique<OutputRateStage>(queue))
    , stage_(outputStage_.get())
{
}

PortAudioStream::PortAudioStream(InputQueue &queue)
    : queue_(queue)
    , input_(&queue)
    , inputStage_(std::make_unique<InputRateStage>(queue))
    , stage_(inputStage_.get())
{
}

PortAudioStream::~PortAudioStream()
{
    close();
}

MMRESULT PortAudioStream::open(const StreamRequest &request)
{
    MMRESULT rc = tryOpen(request);
    // A JACK server busy with another client coming or going refuses a new one for a moment, as
    // "device unavailable": worth one more try before the user is told.
    if (rc == MMSYSERR_ALLOCATED && onJack(request.parameters.device)) {
        std::this_thread::sleep_for(BusyServerPause);
        rc = tryOpen(request);
    }
    return rc;
}

MMRESULT PortAudioStream::tryOpen(const StreamRequest &request)
{
    closing_.store(false); // a failed try closed what it had opened
    const bool output = output_ != nullptr;
    PaStreamParameters parameters = request.parameters;
    // On JACK the server's own periods: split into ours, a period would carry the time of the
    // server's period it ends in, up to a whole one off.
    const bool jack = onJack(parameters.device);
    // JACK carries floats, which PortAudio would cut to 16 bits toward zero, every sample a step
    // low: the input takes them as they are and rounds them itself.
    floatInput_ = jack && !output;
    if (floatInput_)
        parameters.sampleFormat = paFloat32;
    const unsigned long framesPerBuffer
        = jack ? paFramesPerBufferUnspecified : request.framesPerBuffer;
    double rate = request.sampleRate;
    PaError error = openAt(parameters, rate, framesPerBuffer);
    // A device that runs at one rate only (a sound server's graph, a card without a converter)
    // opens at its own, and the stream is converted on its way to and from it.
    if (error == paInvalidSampleRate) {
        if (const double own = ownRate(parameters, rate); own != 0) {
            const unsigned long frames = framesPerBuffer == paFramesPerBufferUnspecified
                ? framesPerBuffer
                : static_cast<unsigned long>(std::lround(framesPerBuffer * own / rate));
            error = openAt(parameters, own, frames);
            if (error == paNoError)
                rate = own;
        }
    }
    if (error != paNoError) {
        stream_ = nullptr;
        return resultOf(error);
    }
    stage_->setDeviceRate(static_cast<uint32_t>(rate));
    if (jack)
        joinJackStreams();
    rate_ = rate;
    openedRate_ = rate;
    // A JACK server may move to another rate once the stream is linked (one that is a graph's
    // client); elsewhere the device is set to the stream's rate, or converts to it itself.
    rateWatch_ = RateWatch(jack ? static_cast<uint32_t>(rate) : 0);
    if (const PaStreamInfo *stream = Pa_GetStreamInfo(stream_); stream != nullptr) {
        reportedLatency_ = output ? stream->outputLatency : stream->inputLatency;
        reportedLatencyFrames_ = reportedLatency_ * rate;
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

// The device's default rate, as PortAudio found it when it started, first; but a sound server
// may have moved to another one since (a graph that follows its clients), and PortAudio tells
// which it takes only by trying.
double PortAudioStream::ownRate(const PaStreamParameters &parameters, double refused) const
{
    const bool output = output_ != nullptr;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(parameters.device);
    std::vector<double> rates;
    if (info != nullptr && info->defaultSampleRate > 0)
        rates.push_back(std::round(info->defaultSampleRate));
    rates.insert(rates.end(), std::begin(CommonRates), std::end(CommonRates));
    for (const double rate : rates) {
        const double ratio = std::max(rate, refused) / std::min(rate, refused);
        if (std::lround(rate) == std::lround(refused) || ratio > Resampler::MaxRatio)
            continue;
        if (Pa_IsFormatSupported(output ? nullptr : &parameters, output ? &parameters : nullptr,
                                 rate)
            == paFormatIsSupported)
            return rate;
    }
    return 0;
}

PaError PortAudioStream::openAt(const PaStreamParameters &parameters, double rate,
                                unsigned long framesPerBuffer)
{
    const bool output = output_ != nullptr;
    return Pa_OpenStream(&stream_, output ? nullptr : &parameters, output ? &parameters : nullptr,
                         rate, framesPerBuffer, paClipOff | paDitherOff,
                         output ? renderCallback : captureCallback, this);
}

// PortAudio's JACK streams count their time from when each was opened, in the server's frames:
// an overdub, comparing the times of two streams, needs them counted from one origin. A stream
// opened while another is open takes the other's origin, moved by the difference of their two
// times read at once; both read the same estimate of the server's frame time, so what that
// estimate is off by, when the server runs late, cancels out. The first stream's origin is the
// steady clock's at its opening.
void PortAudioStream::joinJackStreams()
{
    std::lock_guard lock(jackStreamsMutex);
    if (jackStreams.empty()) {
        const double before = steadySeconds();
        const double streamTime = Pa_GetStreamTime(stream_);
        origin_ = (before + steadySeconds()) / 2 - streamTime;
    } else {
        const PortAudioStream *other = jackStreams.front();
        const double otherTime = Pa_GetStreamTime(other->stream_);
        origin_ = other->origin_ + otherTime - Pa_GetStreamTime(stream_);
    }
    jack_ = true;
    jackStreams.push_back(this);
}

void PortAudioStream::close()
{
    if (stream_ == nullptr)
        return;
    if (jack_) {
        std::lock_guard lock(jackStreamsMutex);
        std::erase(jackStreams, this);
    }
    closing_.store(true);
    // Stopping lets PortAudio's thread leave between two periods. Aborting would cancel it
    // wherever it is, possibly inside a sound server's client library holding that library's
    // lock, which the next stream would then wait for forever. Either way the thread has ended
    // (and with it any finished callback) when this returns.
    // A thread stuck waiting on a hung server never gets to leave between periods; cancelling
    // it, where it sleeps in that wait, is the lesser risk than waiting for ever.
    // A stream whose periods have stopped is stuck, whether or not its own queue heard of a loss
    // (the other direction's stream may have seen it first); a running one hands over a period
    // well within the wait, which then ends.
    if (!stalled_ && !stalls_.periodWithin(std::chrono::milliseconds(200)))
        stalled_ = true;
    if (Pa_IsStreamStopped(stream_) == 0) {
        if (stalled_) {
            const PrintingThreadEnds spinning(callbackThread_.load());
            Pa_AbortStream(stream_);
        } else {
            Pa_StopStream(stream_);
        }
    }
    Pa_CloseStream(stream_);
    stream_ = nullptr;
}

double PortAudioStream::streamTime() const
{
    const double offset = clockOffset_.load(std::memory_order_relaxed);
    return offset != 0 ? steadySeconds() - offset : 0;
}

void PortAudioStream::checkAlive()
{
    if (stream_ == nullptr || closing_.load() || queue_.hasFailed())
        return;
    if (Pa_IsStreamActive(stream_) != 1) {
        queue_.deviceLost();
    } else if (stalls_.stalled()) {
        stalled_ = true;
        queue_.deviceLost();
    }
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
    stream->stalls_.period();
    stream->callbackThread_.store(pthread_self(), std::memory_order_relaxed);
    const bool xrun = (flags & (paOutputUnderflow | paOutputOverflow)) != 0;
    stream->watchRate(frames, time, xrun);
    if (xrun)
        stream->deviceXruns_.fetch_add(1, std::memory_order_relaxed);
    const PeriodTimes times
        = stream->timePeriod(time != nullptr ? time->outputBufferDacTime : 0, time, frames, xrun);
    stream->outputStage_->render(output, frames, times);
    stream->outputStage_->stillInDevice(stream->framesStillInDevice(time, frames));
    return paContinue;
}

int PortAudioStream::captureCallback(const void *input, void *, unsigned long frames,
                                     const PaStreamCallbackTimeInfo *time,
                                     PaStreamCallbackFlags flags, void *self)
{
    auto *stream = static_cast<PortAudioStream *>(self);
    stream->stalls_.period();
    stream->callbackThread_.store(pthread_self(), std::memory_order_relaxed);
    const bool xrun = (flags & (paInputOverflow | paInputUnderflow)) != 0;
    stream->watchRate(frames, time, xrun);
    if (xrun)
        stream->deviceXruns_.fetch_add(1, std::memory_order_relaxed);
    // PortAudio passes no input when the device delivered none for this period.
    if (input != nullptr) {
        const PeriodTimes times = stream->timePeriod(time != nullptr ? time->inputBufferAdcTime : 0,
                                                     time, frames, xrun);
        stream->inputStage_->capture(input, frames, stream->floatInput_, times);
    }
    return paContinue;
}

PeriodTimes PortAudioStream::timePeriod(double at, const PaStreamCallbackTimeInfo *time,
                                        unsigned long frames, bool xrun) noexcept
{
    // Some host APIs leave currentTime at 0; the stream's own clock is the same one.
    double now = time != nullptr ? time->currentTime : 0;
    if (now <= 0)
        now = Pa_GetStreamTime(stream_);
    if (jack_) {
        // PortAudio counts a JACK stream's time in the server's frames at the rate it opened at;
        // a server that runs at another rate runs that time fast or slow.
        const double scale = openedRate_ / rate_;
        now *= scale;
        at *= scale;
        // PortAudio's times are now, give or take the ports' latency; the period is handed over
        // in the cycle, however late the callback ran in it.
        const double cycle = jackCycleStart(now, frames, xrun);
        at = at > 0 ? at - now + cycle + origin_ : 0;
        now = cycle + origin_;
    }
    if (now > 0)
        clockOffset_.store(steadySeconds() - now, std::memory_order_relaxed);
    return {at, now, reportedLatency_};
}

void PortAudioStream::watchRate(unsigned long frames, const PaStreamCallbackTimeInfo *time,
                                bool xrun) noexcept
{
    // PortAudio's JACK time is the server's frame count at the rate it opened at: more of the
    // server's frames since the last period than that period brought means cycles the stream
    // was left out of, as when it ran late.
    bool gap = xrun;
    if (time != nullptr && time->currentTime > 0) {
        const double serverFrames = time->currentTime * openedRate_;
        gap = gap
            || (lastServerFrames_ > 0
                && serverFrames - lastServerFrames_ > 1.75 * static_cast<double>(lastFrames_));
        lastServerFrames_ = serverFrames;
    }
    lastFrames_ = frames;
    const uint32_t found = rateWatch_.period(frames, steadySeconds(), gap);
    if (found == 0)
        return;
    rate_ = found;
    reportedLatencyFrames_ = reportedLatency_ * found;
    jackLeadKnown_ = false;
    stage_->setDeviceRate(found);
}

// On JACK, "now" is the server's estimate of its frame time when the callback runs, which lies
// after the start of the server's cycle by however late the callback ran: a fraction of a period
// as a rule, whole periods on a busy machine without realtime scheduling. Every cycle hands over
// the frames of one period, so the cycle's own start is the stream's frames plus a lead that stays
// the same until the server skips cycles (an xrun); the smallest lead seen is the truest.
double PortAudioStream::jackCycleStart(double now, unsigned long frames, bool xrun) noexcept
{
    const double lead = now * rate_ - static_cast<double>(jackFrames_);
    if (xrun || !jackLeadKnown_ || lead < jackLead_) {
        jackLead_ = lead;
        jackLeadKnown_ = true;
    }
    const double start = (jackLead_ + static_cast<double>(jackFrames_)) / rate_;
    jackFrames_ += frames;
    return start;
}

void PortAudioStream::finishedCallback(void *self)
{
    // Runs outside the stream callback (on the audio thread as it ends, or in the thread that
    // stopped the stream), where the core allows a lost device to be reported.
    auto *stream = static_cast<PortAudioStream *>(self);
    if (!stream->closing_.load())
        stream->queue_.deviceLost();
}
