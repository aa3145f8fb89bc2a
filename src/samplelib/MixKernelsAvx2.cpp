#include "samplelib/MixKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

namespace samplelib::detail {
namespace {

// Only these functions are built for AVX2, and they run only after the processor was asked,
// so the library itself keeps to the plain x86-64 instruction set.
#define SAMPLELIB_TARGET __attribute__((target("avx2")))

// Two frames per register, one in each 128-bit lane.
struct V
{
    using Vec = __m256i;
    static constexpr int lanes = 16;
    static constexpr int frameLanes = 2;

    SAMPLELIB_TARGET static Vec zero() { return _mm256_setzero_si256(); }
    SAMPLELIB_TARGET static Vec splat(int16_t v) { return _mm256_set1_epi16(v); }
    SAMPLELIB_TARGET static Vec load(const int16_t *p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const Vec *>(p));
    }
    // The frame at p in the low lane, the one laneStride samples further in the high lane.
    SAMPLELIB_TARGET static Vec loadFrames(const int16_t *p, std::ptrdiff_t laneStride)
    {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + laneStride));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    SAMPLELIB_TARGET static Vec broadcastFrame(const int16_t *frame)
    {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(frame)));
    }
    SAMPLELIB_TARGET static void store(int16_t *p, Vec v)
    {
        _mm256_storeu_si256(reinterpret_cast<Vec *>(p), v);
    }
    SAMPLELIB_TARGET static Vec madd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
    SAMPLELIB_TARGET static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
    SAMPLELIB_TARGET static Vec unpackLo32(Vec a, Vec b) { return _mm256_unpacklo_epi32(a, b); }
    SAMPLELIB_TARGET static Vec unpackHi32(Vec a, Vec b) { return _mm256_unpackhi_epi32(a, b); }
    SAMPLELIB_TARGET static Vec unpackLo64(Vec a, Vec b) { return _mm256_unpacklo_epi64(a, b); }
    SAMPLELIB_TARGET static Vec unpackHi64(Vec a, Vec b) { return _mm256_unpackhi_epi64(a, b); }
    SAMPLELIB_TARGET static Vec shiftDown15(Vec a) { return _mm256_srai_epi32(a, 15); }
    SAMPLELIB_TARGET static Vec packSaturated(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
    SAMPLELIB_TARGET static Vec max16(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
    SAMPLELIB_TARGET static Vec min16(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
};

#include "samplelib/MixKernelsVector.inc"

#undef SAMPLELIB_TARGET

} // namespace

const MixKernels *avx2Kernels()
{
    static const MixKernels kernels {"avx2", mixStereoOnly, mixMono, peak, range};
    // The processor may be asked before the run-time library's own start-up code has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kernels : nullptr;
}

} // namespace samplelib::detail

#else

const samplelib::detail::MixKernels *samplelib::detail::avx2Kernels()
{
    return nullptr;
}

#endif
