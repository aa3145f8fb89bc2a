/*
 * Sits between a device and a stream queue whose sample rates may differ. At equal rates periods
 * pass straight through; otherwise they are cut into pieces, turned into floats, resampled and
 * turned back into the stream's sample format. Output pulls from the queue just as many stream
 * frames as the resampler needs, while input pushes device frames and passes on whatever comes
 * out. Both shift the period's times by what the converter holds, so that the queue's clock stays
 * true to the frames it handles.
 */
#include "wave/RateStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The work buffers get their full size here, so the audio thread's calls need not grow them. The
// device is taken to run at the stream's rate until setDeviceRate() says otherwise.
RateStage::RateStage(const HeaderQueue &queue, size_t maxPush)
    : streamRate_(queue.format().nSamplesPerSec)
    , channels_(queue.format().nChannels)
    , eightBit_(queue.format().wBitsPerSample == 8)
    , bytesPerFrame_(queue.bytesPerFrame())
    , deviceRate_(streamRate_)
    , resampler_(channels_, maxPush)
    , pcm_(StreamFrames * bytesPerFrame_)
    , in_(StreamFrames * channels_)
    , out_(StreamFrames * channels_)
{
}

void RateStage::setDeviceRate(uint32_t rate) noexcept
{
    // A rate of 0 keeps the last known one, and an unchanged rate leaves the resampler as it is.
    if (rate == 0 || rate == deviceRate_)
        return;
    deviceRate_ = rate;
    converting_ = rate != streamRate_;
    useRates();
}

void RateStage::toFloat(const unsigned char *in, size_t frames, float *out) const noexcept
{
    const size_t samples = frames * channels_;
    if (eightBit_) {
        for (size_t i = 0; i < samples; ++i)
            out[i] = (static_cast<float>(in[i]) - 128.0f) / 128.0f;
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        int16_t value = 0;
        std::memcpy(&value, in + 2 * i, sizeof value);
        // Every 16-bit step is exact as a float, so fromFloat() returns an unaltered sample
        // unchanged.
        out[i] = static_cast<float>(value) / 32768.0f;
    }
}

void RateStage::fromFloat(const float *in, size_t frames, unsigned char *out) const noexcept
{
    const size_t samples = frames * channels_;
    if (eightBit_) {
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<unsigned char>(
                std::clamp(std::lrint(in[i] * 128.0f) + 128, long {0}, long {255}));
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        // Sound beyond full scale is clamped instead of wrapping: 1.2 gives 39322 and is stored as
        // 32767.
        const auto value = static_cast<int16_t>(
            std::clamp(std::lrint(in[i] * 32768.0f), long {-32768}, long {32767}));
        std::memcpy(out + 2 * i, &value, sizeof value);
    }
}

OutputRateStage::OutputRateStage(OutputQueue &queue)
    : RateStage(queue, StreamFrames)
    , queue_(queue)
{
}

void OutputRateStage::useRates() noexcept
{
    resampler_.setRates(streamRate_, deviceRate_);
}

void OutputRateStage::render(void *out, size_t frames, const PeriodTimes &times) noexcept
{
    auto *bytes = static_cast<unsigned char *>(out);
    if (!converting_) {
        queue_.timePeriod(times.at, times.now, times.latency);
        queue_.render(bytes, frames);
        return;
    }
    for (size_t done = 0; done < frames; done += Piece) {
        // Each piece starts later than the period: 480 frames in at 48000 Hz is 10 ms. A time of 0
        // means none is known and must stay 0.
        const double later = static_cast<double>(done) / deviceRate_;
        PeriodTimes piece = times;
        if (piece.at > 0)
            piece.at += later;
        piece.latency += later;
        renderPiece(bytes + done * bytesPerFrame_, std::min(Piece, frames - done), piece);
    }
}

void OutputRateStage::renderPiece(unsigned char *out, size_t frames,
                                  const PeriodTimes &times) noexcept
{
    // For a device at 48000 Hz and a stream at 44100 Hz, 480 device frames use up about 441 stream
    // frames. When the converter already holds enough, the queue is not asked and notes no period.
    const size_t needed = resampler_.needed(frames);
    if (needed > 0) {
        // The first frame taken now is heard once the converter has played what lies before it.
        const double ahead
            = (static_cast<double>(resampler_.pushed()) - resampler_.position()) / streamRate_;
        queue_.timePeriod(times.at > 0 ? times.at + ahead : 0, times.now,
                          times.latency + std::max(0.0, ahead));
        // The queue pads with silence when it runs dry, so all the frames asked for can be pushed.
        queue_.render(pcm_.data(), needed);
        toFloat(pcm_.data(), needed, in_.data());
        resampler_.push(in_.data(), needed);
    }
    const size_t made = resampler_.pull(out_.data(), frames);
    // If fewer frames came out than asked for, the rest must be silenced, or samples of an earlier
    // piece would sound again.
    std::fill(out_.begin() + static_cast<ptrdiff_t>(made * channels_),
              out_.begin() + static_cast<ptrdiff_t>(frames * channels_), 0.0f);
    fromFloat(out_.data(), frames, out);
}

void OutputRateStage::stillInDevice(uint64_t frames) noexcept
{
    if (!converting_) {
        queue_.stillInDevice(frames);
        return;
    }
    const double inConverter = static_cast<double>(resampler_.pushed()) - resampler_.position();
    // The queue counts in stream frames, so the device's are converted: 480 at 48000 Hz are 441 at
    // 44100 Hz.
    const double inDevice = static_cast<double>(frames) * streamRate_ / deviceRate_;
    // Rounded up, so that a fraction of a frame still unheard cannot make the stream look drained
    // early.
    queue_.stillInDevice(static_cast<uint64_t>(std::ceil(std::max(0.0, inConverter + inDevice))));
}

InputRateStage::InputRateStage(InputQueue &queue)
    : RateStage(queue, Piece)
    , queue_(queue)
{
}

void InputRateStage::useRates() noexcept
{
    resampler_.setRates(deviceRate_, streamRate_);
}

void InputRateStage::capture(const void *in, size_t frames, bool floats,
                             const PeriodTimes &times) noexcept
{
    if (!converting_) {
        queue_.timePeriod(times.at, times.now, times.latency);
        if (floats)
            queue_.captureFloat(static_cast<const float *>(in), frames);
        else
            queue_.capture(in, frames);
        return;
    }
    for (size_t done = 0; done < frames; done += Piece) {
        // The resampler was set up to take at most one piece per push.
        const size_t n = std::min(Piece, frames - done);
        const float *samples = nullptr;
        if (floats) {
            samples = static_cast<const float *>(in) + done * channels_;
        } else {
            toFloat(static_cast<const unsigned char *>(in) + done * bytesPerFrame_, n, in_.data());
            samples = in_.data();
        }
        PeriodTimes piece = times;
        if (piece.at > 0)
            piece.at += static_cast<double>(done) / deviceRate_;
        capturePiece(samples, n, piece);
    }
}

void InputRateStage::capturePiece(const float *in, size_t frames, const PeriodTimes &times) noexcept
{
    // Read before the push, which moves the count past the new frames; the position is likewise
    // read before the pull.
    const double firstNew = static_cast<double>(resampler_.pushed());
    resampler_.push(in, frames);
    const double next = resampler_.position();
    const size_t made = resampler_.pull(out_.data(), out_.size() / channels_);
    // The converter may need more input before it gives a frame. The queue then sees no period,
    // and these times are dropped.
    if (made == 0)
        return;
    // The first frame made now was sounded before the first device frame that came in now by
    // the converter's reach.
    const double behind = (firstNew - next) / deviceRate_;
    queue_.timePeriod(times.at > 0 ? times.at - behind : 0, times.now,
                      times.latency + std::max(0.0, behind));
    fromFloat(out_.data(), made, pcm_.data());
    queue_.capture(pcm_.data(), made);
}
