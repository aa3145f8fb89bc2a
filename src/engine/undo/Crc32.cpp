#include "engine/undo/Crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAMRIX_CRC_FOLDING 1
#include <immintrin.h>
#endif

namespace {

// Slicing by eight: table k gives the remainder of a byte followed by k zero bytes, so eight
// bytes are folded in with eight lookups that do not wait on each other, where the byte at a
// time loop waits on the previous byte's lookup.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (size_t k = 1; k < t.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return t;
}

constexpr Tables tables = makeTables();

uint32_t loadLittleEndian32(const uint8_t *p)
{
    return uint32_t {p[0]} | uint32_t {p[1]} << 8 | uint32_t {p[2]} << 16 | uint32_t {p[3]} << 24;
}

// On the register's value, before the final inversion.
uint32_t sliced(const uint8_t *p, size_t n, uint32_t c)
{
    for (; n >= 8; n -= 8, p += 8) {
        const uint32_t low = loadLittleEndian32(p) ^ c;
        const uint32_t high = loadLittleEndian32(p + 4);
        c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF]
            ^ tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF]
            ^ tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
    }
    for (; n > 0; --n, ++p) {
        c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    }
    return c;
}

#ifdef TAMRIX_CRC_FOLDING

#define TAMRIX_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

// Folding by carry-less multiplication, after Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction" (2009): four 128-bit lanes are each multiplied by x^512
// mod P and added to the next 64 bytes; the lanes are then folded into one, the 128 bits reduced
// to 64, and a Barrett reduction gives the 32-bit remainder. The constants are those powers of x
// modulo the reflected polynomial, and the polynomial with its Barrett quotient.
TAMRIX_CRC_TARGET __m128i foldBy(__m128i x, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

TAMRIX_CRC_TARGET __m128i load(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// n is at least 64 and a multiple of 16; c as in sliced().
TAMRIX_CRC_TARGET uint32_t folded(const uint8_t *p, size_t n, uint32_t c)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x1 = foldBy(x1, k1k2, load(p));
        x2 = foldBy(x2, k1k2, load(p + 16));
        x3 = foldBy(x3, k1k2, load(p + 32));
        x4 = foldBy(x4, k1k2, load(p + 48));
    }
    x1 = foldBy(x1, k3k4, x2);
    x1 = foldBy(x1, k3k4, x3);
    x1 = foldBy(x1, k3k4, x4);
    for (; n >= 16; p += 16, n -= 16) {
        x1 = foldBy(x1, k3k4, load(p));
    }
    // 128 bits to 64.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
    // Barrett reduction to 32 bits.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

bool canFold()
{
    // The processor may be asked before the run-time library's own start-up code has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

} // namespace

uint32_t crc32Sliced(std::span<const uint8_t> bytes, uint32_t previous)
{
    return ~sliced(bytes.data(), bytes.size(), ~previous);
}

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t previous)
{
#ifdef TAMRIX_CRC_FOLDING
    static const bool folding = canFold();
    if (folding && bytes.size() >= 64) {
        const size_t whole = bytes.size() & ~size_t {15};
        const uint32_t c = folded(bytes.data(), whole, ~previous);
        return ~sliced(bytes.data() + whole, bytes.size() - whole, c);
    }
#endif
    return crc32Sliced(bytes, previous);
}
