#include "wave/RateWatch.h"

#include <cmath>

namespace {

// Rates a device may run at.
constexpr uint32_t CommonRates[] = {8000,  11025, 16000, 22050, 24000, 32000,
                                    44100, 48000, 88200, 96000, 176400, 192000};
// Left out at the start: the buffers being filled ahead.
constexpr double SettleSeconds = 0.3;
// Measured over at least this long before a rate is named, and given up after this long.
constexpr double LeastSeconds = 0.5;
// How long the fit keeps close to a rate before it is named.
constexpr double HoldSeconds = 0.25;
constexpr double MostSeconds = 10;
// How far the frames per second may be from a common rate to be taken for it, and from the
// expected rate to be taken for another one.
constexpr double Closeness = 0.015;

} // namespace

RateWatch::RateWatch(uint32_t rate)
    : expected_(rate)
{
}

uint32_t RateWatch::period(size_t frames, double seconds) noexcept
{
    if (done_ || expected_ == 0)
        return 0;
    if (!started_) {
        started_ = true;
        firstSeconds_ = seconds;
        return 0;
    }
    if (!measuring_) {
        if (seconds - firstSeconds_ < SettleSeconds)
            return 0;
        measuring_ = true;
        fromSeconds_ = seconds;
    }
    // The period is handed over when its first frame is due: the frames before it against the
    // time. Both in seconds from the first period measured, so the sums stay small.
    const double x = static_cast<double>(frames_) / expected_;
    const double y = seconds - fromSeconds_;
    frames_ += frames;
    n_ += 1;
    x_ += x;
    y_ += y;
    xx_ += x * x;
    xy_ += x * y;
    if (y > MostSeconds) {
        done_ = true;
        return 0;
    }
    const double spread = n_ * xx_ - x_ * x_;
    if (y < LeastSeconds || spread <= 0)
        return 0;
    // Seconds measured per second of frames at the expected rate.
    const double slope = (n_ * xy_ - x_ * y_) / spread;
    if (slope <= 0)
        return 0;
    const double perSecond = expected_ / slope;
    uint32_t close = 0;
    for (const uint32_t rate : CommonRates) {
        if (rate != expected_ && std::fabs(perSecond - rate) <= Closeness * rate)
            close = rate;
    }
    if (close != candidate_) {
        candidate_ = close;
        candidateSince_ = y;
        return 0;
    }
    if (close == 0 || y - candidateSince_ < HoldSeconds)
        return 0;
    done_ = true;
    return close;
}
