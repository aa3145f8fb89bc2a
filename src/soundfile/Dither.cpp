#include "Dither.h"

#include <algorithm>
#include <cmath>

float Dither::uniform()
{
    // xorshift32: cheap, and good enough for noise one step high.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return float(state_) * (1.0f / 4294967296.0f) - 0.5f;
}

void Dither::toInt16(const float *in, int16_t *out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        const float noise = uniform() + uniform();
        const float value = std::nearbyint(in[i] * 32768.0f + noise);
        out[i] = int16_t(std::clamp(value, -32768.0f, 32767.0f));
    }
}
