#pragma once

#include <cmath>

// Real numbers become integers by rounding to the nearest integer, halves going to the even
// neighbour (2.5 gives 2, 3.5 gives 4). Written out rather than left to std::rint so that it does
// not depend on the floating-point rounding mode of the thread.
inline long long roundHalfEven(double x)
{
    const double nearest = std::round(x); // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) {
        return static_cast<long long>(2.0 * std::round(x / 2.0));
    }
    return static_cast<long long>(nearest);
}
