// The undo journal's checksum: the CRC-32 of zip, which journals already on disk were summed
// with, whichever way it is computed (folded or through tables), whatever the length, alignment
// and pieces of the bytes.

#include "engine/undo/Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

// One bit at a time, straight from the polynomial.
uint32_t bitwiseCrc32(std::span<const uint8_t> bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return ~c;
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(Crc32, GivesTheValuesOfZip)
{
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, EqualsTheBitwiseSumAtEveryLengthAndAlignment)
{
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(300);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    // Past four 64-byte blocks: the folding, its 16-byte tail and the bytes after it.
    for (size_t start = 0; start < 16; ++start) {
        for (size_t length = 0; start + length <= bytes.size(); ++length) {
            const auto piece = std::span<const uint8_t>(bytes).subspan(start, length);
            const uint32_t expected = bitwiseCrc32(piece);
            ASSERT_EQ(crc32(piece), expected) << start << " + " << length;
            ASSERT_EQ(crc32Sliced(piece), expected) << start << " + " << length;
        }
    }
}

TEST(Crc32, ContinuedOverPiecesEqualsTheSumOfTheWhole)
{
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    const uint32_t whole = crc32(bytes);
    for (size_t cut : {1u, 3u, 8u, 13u, 500u, 999u}) {
        const auto all = std::span<const uint8_t>(bytes);
        EXPECT_EQ(crc32(all.subspan(cut), crc32(all.first(cut))), whole) << cut;
    }
}

} // namespace
