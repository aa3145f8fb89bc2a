/*
 * Supplies the SSE2 operations for the loops in MixKernelsVector.inc and hands out the resulting
 * table. The include sits in the unnamed namespace, so its functions do not clash with the AVX2
 * copies.
 */
#include "samplelib/MixKernels.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace samplelib::detail {
namespace {

#define SAMPLELIB_TARGET

// SSE2 is part of every x86-64 processor: one frame per register.
struct V
{
    using Vec = __m128i;
    static constexpr int lanes = 8;
    static constexpr int frameLanes = 1;

    static Vec zero() { return _mm_setzero_si128(); }
    static Vec splat(int16_t v) { return _mm_set1_epi16(v); }
    static Vec load(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const Vec *>(p)); }
    // Reads eight samples whatever the frame size, so that many must be readable at p. The stride
    // is unused, as there is no second lane.
    static Vec loadFrames(const int16_t *p, std::ptrdiff_t) { return load(p); }
    static Vec broadcastFrame(const int16_t *frame) { return load(frame); }
    static void store(int16_t *p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec *>(p), v); }
    // Adds neighbouring products into 32-bit sums. It could wrap only with two gains of -32768,
    // whose 65536 exceeds maxVectorGainSum.
    static Vec madd(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static Vec unpackLo32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
    static Vec unpackHi32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
    static Vec unpackLo64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
    static Vec unpackHi64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
    static Vec shiftDown15(Vec a) { return _mm_srai_epi32(a, 15); }
    // Clamps to 16 bits, which after shiftDown15 matches the portable scaling.
    static Vec packSaturated(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
    static Vec max16(Vec a, Vec b) { return _mm_max_epi16(a, b); }
    static Vec min16(Vec a, Vec b) { return _mm_min_epi16(a, b); }
};

#include "samplelib/MixKernelsVector.inc"

#undef SAMPLELIB_TARGET

} // namespace

// Needs no question to the processor, unlike avx2Kernels.
const MixKernels *sse2Kernels()
{
    static const MixKernels kernels {"sse2", mixStereoOnly, mixMono, peak, range};
    return &kernels;
}

} // namespace samplelib::detail

#else

const samplelib::detail::MixKernels *samplelib::detail::sse2Kernels()
{
    return nullptr;
}

#endif
