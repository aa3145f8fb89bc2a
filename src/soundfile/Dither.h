#pragma once

#include <cstddef>
#include <cstdint>

// Reduces full-scale float samples (-1 to 1) to 16 bits with triangular (TPDF) dither of one
// step peak, so that quiet passages of deeper sources keep their detail as noise rather than as
// distortion. A span that holds nothing below 16 bits is converted exactly, without noise. Each
// instance keeps its own noise generator.
class Dither
{
public:
    explicit Dither(uint32_t seed = 0x9E3779B9u)
        : state_(seed ? seed : 1)
    {
    }

    void toInt16(const float *in, int16_t *out, size_t samples);

private:
    float uniform(); // from -0.5 to 0.5

    uint32_t state_;
};
