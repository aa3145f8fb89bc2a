#include "wave/RateWatch.h"

#include <cmath>

namespace {

// Rates a device may run at.
constexpr uint32_t CommonRates[]
    = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
// Left out at the start: the buffers being filled ahead.
constexpr double SettleSeconds = 0.3;
// One stretch of the fit, and the fewest periods it takes.
constexpr double StretchSeconds = 0.4;
constexpr double LeastPeriods = 6;
// How far the frames per second may be from a common rate to be taken for it.
constexpr double Closeness = 0.015;

} // namespace

RateWatch::RateWatch(uint32_t rate)
    : expected_(rate)
{
}

void RateWatch::startStretch(double seconds) noexcept
{
    fromSeconds_ = seconds;
    frames_ = 0;
    n_ = x_ = y_ = xx_ = xy_ = 0;
}

uint32_t RateWatch::stretchRate() const noexcept
{
    const double spread = n_ * xx_ - x_ * x_;
    if (n_ < LeastPeriods || spread <= 0)
        return 0;
    // Seconds measured per second of frames at the expected rate.
    const double slope = (n_ * xy_ - x_ * y_) / spread;
    if (slope <= 0)
        return 0;
    const double perSecond = expected_ / slope;
    for (const uint32_t rate : CommonRates) {
        if (std::fabs(perSecond - rate) <= Closeness * rate)
            return rate == expected_ ? 0 : rate;
    }
    return 0;
}

uint32_t RateWatch::period(size_t frames, double seconds) noexcept
{
    if (expected_ == 0)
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
        startStretch(seconds);
    }
    const double y = seconds - fromSeconds_;
    if (y >= StretchSeconds) {
        const uint32_t named = stretchRate();
        const bool found = named != 0 && named == previous_;
        previous_ = found ? 0 : named;
        startStretch(seconds);
        if (found) {
            expected_ = named;
            return named;
        }
    }
    // The period is handed over when its first frame is due: the frames before it against the
    // time, both in seconds from the stretch's start, so the sums stay small.
    const double x = static_cast<double>(frames_) / expected_;
    const double t = seconds - fromSeconds_;
    frames_ += frames;
    n_ += 1;
    x_ += x;
    y_ += t;
    xx_ += x * x;
    xy_ += x * t;
    return 0;
}
