#include "soundfile/Dither.h"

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

namespace {

// Sound with nothing below 16 bits (a deep file written from 16-bit samples) needs no dither
// and comes back exactly.
bool onSixteenBitGrid(const float *in, size_t samples)
{
    for (size_t i = 0; i < samples; ++i) {
        const float scaled = in[i] * 32768.0f;
        if (scaled != std::trunc(scaled) || scaled < -32768.0f || scaled > 32767.0f)
            return false;
    }
    return true;
}

} // namespace

void Dither::toInt16(const float *in, int16_t *out, size_t samples)
{
    if (onSixteenBitGrid(in, samples)) {
        for (size_t i = 0; i < samples; ++i)
            out[i] = int16_t(in[i] * 32768.0f);
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        const float noise = uniform() + uniform();
        const float value = std::nearbyint(in[i] * 32768.0f + noise);
        out[i] = int16_t(std::clamp(value, -32768.0f, 32767.0f));
    }
}
