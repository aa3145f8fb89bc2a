#pragma once

#include <cmath>
#include <cstdint>

// Real numbers become whole numbers by rounding to the nearest, halves to the even neighbour (2.5
// gives 2, 3.5 gives 4), written out rather than left to std::rint so that the result does not
// depend on the floating-point rounding mode of the thread. Plain C++: the engine, which knows no
// Qt, rounds with these too.
//
// Each behaviour has a name of its own, so that no two definitions of one inline function (one
// per return type) can meet in one program.

// The rounded value, still a double: for arithmetic that goes on in doubles.
inline double roundHalfEvenReal(double x)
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

// The rounded value as an integer, for pixels, positions and figures on screen; x must lie
// inside the range of long long.
inline long long roundHalfEvenInteger(double x)
{
    return static_cast<long long>(roundHalfEvenReal(x));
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
    return static_cast<int64_t>(roundHalfEvenReal(x));
}
