#include "wave/virtual/VirtualDriver.h"

#include "wave/Futex.h"
#include "wave/InputQueue.h"
#include "wave/OutputQueue.h"
#include "wave/virtual/InputSource.h"
#include "wave/virtual/OutputRecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Card time per period; at high speeds periods grow so that the thread wakes at most every
// 2 ms of real time.
constexpr double PeriodSeconds = 0.010;
constexpr double MinWakeSeconds = 0.002;
// Further behind than this (a stalled machine), the card skips ahead rather than rushing.
constexpr double MaxLagSeconds = 1.0;
// Where the card's clock starts, in seconds: a time of 0 says a device does not know the time.
constexpr double ClockOrigin = 1.0;

} // namespace

VirtualDriver::VirtualDriver(Pacing pacing, double speed, uint32_t latencyFrames,
                             uint32_t extraDelayFrames, uint32_t wanderFrames)
    : pacing_(pacing)
    , speed_(speed)
    , latency_(latencyFrames)
    , heardAfter_(latencyFrames + extraDelayFrames)
    , wander_(wanderFrames)
    , line_((static_cast<size_t>(heardAfter_) + MaxStep) * 2, 0)
    , lineHoldsData_(static_cast<size_t>(heardAfter_) + MaxStep, 0)
    , streamBytes_(MaxStep * 4)
    , heardBytes_(MaxStep * 4)
    , stereo_(MaxStep * 2)
{
}

VirtualDriver::~VirtualDriver()
{
    stop();
}

void VirtualDriver::start(const Streams &streams)
{
    const bool sameOutput = streams.output == streams_.output;
    stop();
    // Data of an output that has gone is not heard through the next one.
    if (!sameOutput)
        std::fill(lineHoldsData_.begin(), lineHoldsData_.end(), 0);
    streams_ = streams;
    running_ = streams_.output != nullptr || streams_.input != nullptr;
    if (running_ && pacing_ == Pacing::Clock) {
        stopRequested_ = 0;
        thread_ = std::thread([this] { run(); });
    }
}

void VirtualDriver::stop()
{
    if (thread_.joinable()) {
        stopRequested_ = 1;
        futex::wakeAll(stopRequested_);
        thread_.join();
    }
    running_ = false;
    streams_ = Streams {};
}

void VirtualDriver::advance(size_t frames)
{
    if (pacing_ != Pacing::Manual || !running_)
        return;
    while (frames > 0) {
        const size_t step = std::min(frames, MaxStep);
        process(step);
        frames -= step;
    }
}

void VirtualDriver::run()
{
    const double framesPerSecond = streams_.rate * speed_;
    const auto period = static_cast<uint64_t>(std::max(
        std::ceil(streams_.rate * PeriodSeconds), std::ceil(framesPerSecond * MinWakeSeconds)));
    const auto maxLag = static_cast<uint64_t>(framesPerSecond * MaxLagSeconds) + period;
    auto origin = Clock::now();
    uint64_t done = 0;
    const auto timeOf = [&](uint64_t frames) {
        return origin
            + std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(frames / framesPerSecond));
    };
    while (stopRequested_.load() == 0) {
        const std::chrono::duration<double> elapsed = Clock::now() - origin;
        uint64_t due = static_cast<uint64_t>(elapsed.count() * framesPerSecond);
        if (due > done + maxLag) { // skip what a stalled machine could not play
            origin = timeOf(due - done - period);
            due = done + period;
        }
        while (done < due) {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(due - done, MaxStep));
            process(step);
            done += step;
        }
        futex::wait(stopRequested_, 0, timeOf(done + period) - Clock::now());
    }
}

void VirtualDriver::process(size_t frames) noexcept
{
    playOutput(frames);
    recordInput(frames);
    clock_ += frames;
    publishedClock_.store(clock_, std::memory_order_release);
}

double VirtualDriver::timeNow(uint32_t rate) const noexcept
{
    const uint64_t clock = publishedClock_.load(std::memory_order_acquire);
    return rate == 0 ? 0.0 : ClockOrigin + static_cast<double>(clock) / rate;
}

void VirtualDriver::playOutput(size_t frames) noexcept
{
    const size_t lineFrames = line_.size() / 2;
    if (streams_.output == nullptr) {
        for (size_t i = 0; i < frames; ++i) {
            const size_t at = (clock_ + i) % lineFrames;
            line_[at * 2] = line_[at * 2 + 1] = 0;
            lineHoldsData_[at] = 0;
        }
        return;
    }
    OutputQueue &output = *streams_.output;
    // The card's own clock: a frame is heard once the delay line has carried it through.
    const double rate = streams_.rate;
    output.timePeriod(ClockOrigin + (clock_ + latency_) / rate + wanderNow(rate),
                      ClockOrigin + clock_ / rate, latency_ / rate);
    const size_t played = output.render(streamBytes_.data(), frames);
    output.stillInDevice(latency_);
    const size_t bytesPerFrame = output.bytesPerFrame();
    const size_t dataFrames = (played + bytesPerFrame - 1) / bytesPerFrame;
    const bool mono = output.format().nChannels == 1;
    for (size_t i = 0; i < frames; ++i) {
        int16_t left = 0, right = 0;
        std::memcpy(&left, &streamBytes_[i * bytesPerFrame], 2);
        if (mono)
            right = left;
        else
            std::memcpy(&right, &streamBytes_[i * 4 + 2], 2);
        const size_t at = (clock_ + i) % lineFrames;
        line_[at * 2] = left;
        line_[at * 2 + 1] = right;
        lineHoldsData_[at] = i < dataFrames ? 1 : 0;
    }
    if (streams_.recorder != nullptr)
        recordHeard(frames, mono);
}

// The output file gets what leaves the delay line now: the header data played `latency` frames
// ago. Whatever is still in the line when the output closes was never heard and is not written.
void VirtualDriver::recordHeard(size_t frames, bool mono) noexcept
{
    const size_t lineFrames = line_.size() / 2;
    size_t bytes = 0;
    for (size_t i = 0; i < frames; ++i) {
        const size_t at = (clock_ + i + lineFrames - latency_) % lineFrames;
        if (lineHoldsData_[at] == 0)
            continue;
        std::memcpy(&heardBytes_[bytes], &line_[at * 2], mono ? 2 : 4);
        bytes += mono ? 2 : 4;
    }
    if (bytes > 0)
        streams_.recorder->push(heardBytes_.data(), bytes);
}

void VirtualDriver::recordInput(size_t frames) noexcept
{
    if (streams_.input == nullptr || !streams_.input->isStarted())
        return;
    InputQueue &input = *streams_.input;
    if (streams_.source != nullptr) {
        streams_.source->read(stereo_.data(), frames);
    } else {
        const size_t lineFrames = line_.size() / 2;
        for (size_t i = 0; i < frames; ++i) {
            const size_t at = (clock_ + i + lineFrames - heardAfter_) % lineFrames;
            stereo_[i * 2] = line_[at * 2];
            stereo_[i * 2 + 1] = line_[at * 2 + 1];
        }
    }
    // A mono input hears the left side, so a stereo source stays recognisable.
    const size_t channels = input.format().nChannels;
    for (size_t i = 0; i < frames; ++i)
        std::memcpy(&streamBytes_[i * channels * 2], &stereo_[i * 2], channels * 2);
    const double rate = streams_.rate;
    input.timePeriod(ClockOrigin + clock_ / rate - wanderNow(rate),
                     ClockOrigin + (clock_ + frames) / rate, 0);
    input.capture(streamBytes_.data(), frames);
}

double VirtualDriver::wanderNow(double rate) const noexcept
{
    constexpr double TwoPi = 6.283185307179586;
    constexpr double WanderSeconds = 1.0; // one sine
    const double seconds = static_cast<double>(clock_) / rate;
    return wander_ == 0 ? 0.0 : wander_ / rate * std::sin(TwoPi * seconds / WanderSeconds);
}
