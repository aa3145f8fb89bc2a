/*
 * Computes the checksum a byte at a time with one lookup per byte, from a 256-entry table built at
 * compile time.
 */
#include "engine/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> table = makeTable();

} // namespace

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t previous)
{
    // Inverting the previous result undoes the inversion at its return, so 0 starts with all bits
    // set.
    uint32_t c = ~previous;
    for (uint8_t b : bytes) {
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}
