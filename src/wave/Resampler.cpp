/*
 * Converts a stream by evaluating a windowed sinc, tabulated once, at each output frame's place in
 * the input. Pushed frames are appended to a history, pulling weights those around the current
 * position, and the next push discards what lies too far behind it. Position and history share one
 * logical frame count, which setRates() leaves running when the rates change. A caller asks
 * needed() how much to push before it pulls.
 */
#include "wave/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Zero crossings of the sinc either side and the Kaiser window's shape: about 80 dB between the
// band kept and the images or aliases taken out.
constexpr unsigned ZeroCrossings = 16;
constexpr double KaiserBeta = 8.0;
// Table points between two zero crossings, interpolated linearly.
constexpr unsigned Resolution = 512;
// The band kept, as a part of the narrower of the two rates' bands.
constexpr double Passband = 0.95;

// Sums the power series, each term got from the one before by the factor (x / 2k)², until a term
// no longer matters to the sum.
double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

std::vector<float> windowedSinc()
{
    // Interpolation reads the entry after the one it lands on, so the table must reach past its
    // last zero crossing.
    std::vector<float> table(ZeroCrossings * Resolution + 2, 0.0f);
    const double norm = besselI0(KaiserBeta);
    for (size_t i = 0; i <= ZeroCrossings * Resolution; ++i) {
        const double u = static_cast<double>(i) / Resolution;
        const double t = u / ZeroCrossings;
        const double sinc = i == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
        table[i] = static_cast<float>(sinc * besselI0(KaiserBeta * std::sqrt(1 - t * t)) / norm);
    }
    return table;
}

} // namespace

// The history begins with maxHalf_ silent frames, ceil(16 * 9 / 0.95) = 152, and the position
// starts just after them, on the first frame to be pushed.
Resampler::Resampler(unsigned channels, size_t maxPush)
    : channels_(std::clamp(channels, 1u, 2u))
    , maxPush_(maxPush)
    , maxHalf_(static_cast<size_t>(std::ceil(ZeroCrossings * MaxRatio / Passband)))
    , window_(windowedSinc())
    , history_((2 * maxHalf_ + maxPush + MaxRatio + 4) * channels_, 0.0f)
    , count_(maxHalf_)
    , whole_(maxHalf_)
{
}

void Resampler::setRates(uint32_t inRate, uint32_t outRate) noexcept
{
    in_ = std::max(inRate, 1u);
    // The lower bound is rounded up to stay within the ratio: from 48000, a rate of 4000 becomes
    // 5334.
    out_ = std::clamp(std::max(outRate, 1u), (in_ + MaxRatio - 1) / MaxRatio, in_ * MaxRatio);
    fraction_ = 0; // a new denominator; a fraction of a frame either way is below hearing
    if (in_ == out_) {
        half_ = 0;
        cutoff_ = 1;
        return;
    }
    // Going down, the cutoff follows the output's band and the filter widens: 96000 to 48000 gives
    // 0.475 and a reach of 34 frames, where going up gives 0.95 and 17.
    cutoff_ = static_cast<float>(Passband * std::min(1.0, static_cast<double>(out_) / in_));
    half_ = std::min(maxHalf_, static_cast<size_t>(std::ceil(ZeroCrossings / cutoff_)));
}

size_t Resampler::needed(size_t frames) const noexcept
{
    if (frames == 0)
        return 0;
    // Mirrors the condition in pull(): the last frame wanted needs half_ input frames beyond its
    // own whole position.
    const uint64_t last = whole_ + (fraction_ + (frames - 1) * uint64_t {in_}) / out_;
    const uint64_t reach = last + half_ + 1;
    return reach > end() ? static_cast<size_t>(reach - end()) : 0;
}

void Resampler::compact() noexcept
{
    // Keeps the widest filter's past, not just the present one's, so a later setRates() to a lower
    // cutoff still finds its frames.
    const size_t keepFrom = whole_ > maxHalf_ ? static_cast<size_t>(whole_) - maxHalf_ : 0;
    if (keepFrom <= start_)
        return;
    const size_t drop = std::min(keepFrom - start_, count_);
    std::memmove(history_.data(), history_.data() + drop * channels_,
                 (count_ - drop) * channels_ * sizeof(float));
    start_ += drop;
    count_ -= drop;
}

size_t Resampler::push(const float *in, size_t frames) noexcept
{
    compact();
    const size_t room = history_.size() / channels_ - count_;
    const size_t n = std::min({frames, maxPush_, room});
    std::memcpy(history_.data() + count_ * channels_, in, n * channels_ * sizeof(float));
    count_ += n;
    return n;
}

size_t Resampler::pull(float *out, size_t frames) noexcept
{
    size_t made = 0;
    // Stepping in whole numbers and carrying the remainder lets no rounding error build up: 44100
    // to 48000 goes from 0 to 44100/48000, then to 1 + 40200/48000.
    for (; made < frames && whole_ + half_ < end(); ++made) {
        interpolate(out + made * channels_);
        fraction_ += in_;
        whole_ += fraction_ / out_;
        fraction_ %= out_;
    }
    return made;
}

void Resampler::interpolate(float *out) const noexcept
{
    const float *at = history_.data() + (whole_ - start_) * channels_;
    if (half_ == 0) {
        std::memcpy(out, at, channels_ * sizeof(float));
        return;
    }
    const double fraction = static_cast<double>(fraction_) / out_;
    float sum[2] = {0, 0};
    float weights = 0;
    const float scale = cutoff_ * Resolution;
    const auto reach = static_cast<ptrdiff_t>(half_);
    for (ptrdiff_t k = 1 - reach; k <= reach; ++k) {
        const float u = std::fabs(static_cast<float>(k - fraction)) * scale;
        const auto i = static_cast<size_t>(u);
        // The reach is rounded up, so the outermost frames can fall past the table's end.
        if (i >= ZeroCrossings * Resolution)
            continue;
        const float part = u - static_cast<float>(i);
        const float w = window_[i] + (window_[i + 1] - window_[i]) * part;
        weights += w;
        const float *frame = at + k * static_cast<ptrdiff_t>(channels_);
        for (unsigned c = 0; c < channels_; ++c)
            sum[c] += w * frame[c];
    }
    // Divided by the weights' sum, so that a steady level comes out as it went in.
    for (unsigned c = 0; c < channels_; ++c)
        out[c] = sum[c] / weights;
}

uint64_t Resampler::pushed() const noexcept
{
    return end() - maxHalf_;
}

double Resampler::position() const noexcept
{
    return static_cast<double>(whole_) - static_cast<double>(maxHalf_)
        + static_cast<double>(fraction_) / out_;
}
