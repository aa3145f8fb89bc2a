#pragma once

#include "wave/InputQueue.h"
#include "wave/OutputQueue.h"
#include "wave/Resampler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The times a driver has for one period of its device (see HeaderQueue::timePeriod): when its
// first frame reaches the converter (output) or left it (input), 0 when the device did not say;
// the clock when the period is handed over; the latency the stream reported, in seconds.
struct PeriodTimes
{
    double at = 0;
    double now = 0;
    double latency = 0;
};

// What stands between a driver and its stream's queue: nothing at all while the device runs at
// the stream's rate, and a converter (Resampler) where it runs at another one, as a sound server
// does whose graph runs at one rate for every client. The queue keeps counting its own frames, at
// the stream's rate, and each of its periods is stamped with the moment its first frame is heard
// or was sounded, the converter's delay included, so the stream clocks, and the aligner that
// places takes by them, stay exact through it.
//
// Threading: made, and its device rate set before the stream runs, on the engine's thread; every
// other call on the audio thread, which it never makes wait and for which it allocates nothing.
// setDeviceRate() may also come from the audio thread, between two periods.
class RateStage
{
public:
    uint32_t deviceRate() const { return deviceRate_; }
    bool converting() const { return converting_; }
    // The rate the device runs at from the next period on; a converter when it is not the
    // stream's. Allocates nothing.
    void setDeviceRate(uint32_t rate) noexcept;

protected:
    // The most device frames converted in one go; a longer period is taken in pieces.
    static constexpr size_t Piece = 1024;

    // The most stream frames one piece of a device period stands for.
    static constexpr size_t StreamFrames = Piece * Resampler::MaxRatio + 2;

    // `maxPush`: the most frames the converter takes at once.
    RateStage(const HeaderQueue &queue, size_t maxPush);

    // Stream samples in the queue's format to float and back, rounded to the nearest step.
    void toFloat(const unsigned char *in, size_t frames, float *out) const noexcept;
    void fromFloat(const float *in, size_t frames, unsigned char *out) const noexcept;

    const uint32_t streamRate_;
    const unsigned channels_;
    const bool eightBit_;
    const size_t bytesPerFrame_;
    uint32_t deviceRate_;
    bool converting_ = false;
    Resampler resampler_;
    // Scratch, made once: stream frames in the queue's format, and floats either side.
    std::vector<unsigned char> pcm_;
    std::vector<float> in_;
    std::vector<float> out_;

private:
    virtual void useRates() noexcept = 0;
};

class OutputRateStage : public RateStage
{
public:
    explicit OutputRateStage(OutputQueue &queue);

    // Fills `frames` device frames at `out`, in the queue's sample format at the device's rate.
    void render(void *out, size_t frames, const PeriodTimes &times) noexcept;
    // As OutputQueue::stillInDevice, in the device's frames.
    void stillInDevice(uint64_t frames) noexcept;

private:
    void useRates() noexcept override;
    void renderPiece(unsigned char *out, size_t frames, const PeriodTimes &times) noexcept;

    OutputQueue &queue_;
};

class InputRateStage : public RateStage
{
public:
    explicit InputRateStage(InputQueue &queue);

    // Stores `frames` device frames from `in`: the queue's sample format at the device's rate,
    // or float samples (full scale ±1) when `floats`.
    void capture(const void *in, size_t frames, bool floats, const PeriodTimes &times) noexcept;

private:
    void useRates() noexcept override;
    void capturePiece(const float *in, size_t frames, const PeriodTimes &times) noexcept;

    InputQueue &queue_;
};
