#pragma once

// Plain loops that say what the kernels must compute, and test data for them.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace reference {

inline int16_t scaled(int64_t sum)
{
    // Division by 32768 rounding toward minus infinity, then saturation.
    int64_t q = sum / 32768;
    if (sum % 32768 != 0 && sum < 0)
        --q;
    return static_cast<int16_t>(std::clamp<int64_t>(q, -32768, 32767));
}

inline int16_t mixFrame(const int16_t *frame, const std::vector<int16_t> &gains,
                        const std::vector<int32_t> &enables)
{
    int64_t sum = 0;
    for (std::size_t t = 0; t < gains.size(); ++t) {
        if (enables[t] != 0)
            sum += int64_t {frame[t]} * gains[t];
    }
    return scaled(sum);
}

inline std::vector<int32_t> peaks(const std::vector<int16_t> &tracks, int frames, int frameSize,
                                  const std::vector<int32_t> &enables)
{
    std::vector<int32_t> levels(enables.size(), 0);
    for (std::size_t t = 0; t < enables.size(); ++t) {
        if (enables[t] == 0)
            continue;
        for (int f = 0; f < frames; ++f) {
            const int32_t s = tracks[f * frameSize + t];
            levels[t] = std::max(levels[t], std::min(s < 0 ? -s : s, 32767));
        }
    }
    return levels;
}

// Samples spread over the whole range, with the extremes well represented.
inline std::vector<int16_t> randomSamples(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> samples(count);
    for (auto &s : samples) {
        const auto pick = random() % 16;
        s = static_cast<int16_t>(pick == 0 ? 32767 : pick == 1 ? -32768 : sample(random));
    }
    return samples;
}

// Gains whose absolute values add up to no more than `budget`, some of them negative.
inline std::vector<int16_t> randomGains(int count, int budget, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int16_t> gains(count);
    for (auto &g : gains) {
        const int magnitude = static_cast<int>(random() % (std::min(budget / count, 32767) + 1));
        g = static_cast<int16_t>(random() % 5 == 0 ? -magnitude : magnitude);
    }
    return gains;
}

} // namespace reference
