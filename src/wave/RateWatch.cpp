#include "wave/RateWatch.h"

#include <cmath>
#include <iterator>

namespace {

// Rates a device may run at (RateWatch::Rates of them).
constexpr uint32_t CommonRates[]
    = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
static_assert(std::size(CommonRates) == RateWatch::Rates);

// Left out at the start: the buffers being filled ahead.
constexpr double SettleSeconds = 0.3;
// One stretch of the watch, in two halves.
constexpr double StretchSeconds = 0.6;
// How far the earliest periods' line may stray from a rate's to be taken for it: 2.5 %, where
// the nearest common rates are 8.8 % apart.
constexpr double Closeness = 0.025;

} // namespace

RateWatch::RateWatch(uint32_t rate)
    : expected_(rate)
{
}

void RateWatch::Earliest::note(double x, double lateness) noexcept
{
    if (!seen || lateness < late) {
        at = x;
        late = lateness;
        seen = true;
    }
}

void RateWatch::startStretch(double seconds) noexcept
{
    fromSeconds_ = seconds;
    frames_ = 0;
    for (auto &half : halves_)
        for (Earliest &earliest : half)
            earliest = {};
}

uint32_t RateWatch::stretchRate() const noexcept
{
    // The rate whose line the earliest periods keep to best, if they keep to it closely.
    uint32_t best = 0;
    double bestOff = Closeness;
    for (size_t r = 0; r < Rates; ++r) {
        const Earliest &first = halves_[0][r];
        const Earliest &second = halves_[1][r];
        if (!first.seen || !second.seen || second.at <= first.at)
            continue;
        const double off = std::fabs((second.late - first.late) / (second.at - first.at));
        if (off < bestOff) {
            bestOff = off;
            best = CommonRates[r];
        }
    }
    return best == expected_ ? 0 : best;
}

uint32_t RateWatch::period(size_t frames, double seconds, bool gap) noexcept
{
    if (expected_ == 0)
        return 0;
    if (gap && measuring_) {
        // The stretch so far tells nothing, nor does the one before it alone.
        previous_ = 0;
        startStretch(seconds);
    }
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
    if (seconds - fromSeconds_ >= StretchSeconds) {
        const uint32_t named = stretchRate();
        const bool found = named != 0 && named == previous_;
        previous_ = found ? 0 : named;
        startStretch(seconds);
        if (found) {
            expected_ = named;
            return named;
        }
    }
    // The period is handed over when its first frame is due, or later: the frames before it
    // against the time, both in seconds from the stretch's start.
    const double y = seconds - fromSeconds_;
    auto &half = halves_[y < StretchSeconds / 2 ? 0 : 1];
    for (size_t r = 0; r < Rates; ++r) {
        const double x = static_cast<double>(frames_) / CommonRates[r];
        half[r].note(x, y - x);
    }
    frames_ += frames;
    return 0;
}
