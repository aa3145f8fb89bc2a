#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Real numbers become integers by rounding to the nearest, halves to the even neighbour, without
// depending on the floating-point environment's rounding mode.
inline double roundHalfEven(double x)
{
    const double down = std::floor(x);
    const double diff = x - down;
    if (diff < 0.5) {
        return down;
    }
    if (diff > 0.5) {
        return down + 1.0;
    }
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

// Rounded and clamped into int64, so that no value (infinite or NaN included) can make the
// conversion undefined. NaN gives 0.
inline int64_t roundToInt64(double x)
{
    if (std::isnan(x)) {
        return 0;
    }
    constexpr double limit = 9.2e18; // inside int64 and exactly representable
    if (x >= limit) {
        return static_cast<int64_t>(limit);
    }
    if (x <= -limit) {
        return -static_cast<int64_t>(limit);
    }
    return static_cast<int64_t>(roundHalfEven(x));
}
