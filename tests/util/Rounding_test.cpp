/*
 * Fixes the rounding rules in tables of worked values: halves go to the even neighbour, conversion
 * to 64 bits clamps, and twips turn into pixels by the same rounding.
 */
#include "util/Rounding.h"
#include "util/Twips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // 1.4995 must give 1: rounding it to 1.5 on the way would end at 2.
    const std::pair<double, long long> cases[]
        = {{2.5, 2},   {3.5, 4},   {0.5, 0}, {1.5, 2},   {-2.5, -2},
           {-3.5, -4}, {2.4, 2},   {2.6, 3}, {-0.6, -1}, {1.4995, 1},
           {5.72, 6},  {8.192, 8}, {0.0, 0}, {-0.4, 0},  {1e9 + 0.5, 1000000000}};
    for (const auto &[x, expected] : cases) {
        EXPECT_EQ(roundHalfEvenInteger(x), expected) << x;
        EXPECT_EQ(roundHalfEvenReal(x), static_cast<double>(expected)) << x;
    }
}

// The engine turns frame and second counts into int64 with this; nothing it is handed may make
// the conversion undefined.
TEST(RoundHalfEven, Int64ConversionClampsWhatDoesNotFit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Slightly below the largest int64, about 9.223e18. Larger values and infinities stop here,
    // and NaN becomes 0. The last row is 2^52 + 1, where adding 0.5 before truncating would
    // already land on the next even number.
    constexpr int64_t limit = 9200000000000000000;
    const std::pair<double, int64_t> cases[] = {
        {2.5, 2},       {-3.5, -4},    {std::nan(""), 0}, {inf, limit},
        {-inf, -limit}, {1e19, limit}, {-1e19, -limit},   {4503599627370497.0, 4503599627370497},
    };
    for (const auto &[x, expected] : cases) {
        EXPECT_EQ(roundToInt64(x), expected) << x;
    }
}

TEST(Twips, FifteenTwipsMakeAPixelAt96Dpi)
{
    // The expected pixels hold only for 1440 / 96 = 15 twips each: 7 / 15 rounds to 0, 8 / 15 to
    // 1, and 22.5 / 15 = 1.5 to 2.
    if (logicalDpi() != 96.0) {
        GTEST_SKIP() << "the screen is not at 96 DPI";
    }
    const std::pair<double, int> cases[]
        = {{15, 1}, {5475, 365}, {1440, 96}, {7, 0}, {8, 1}, {22.5, 2}, {0, 0}, {-30, -2}};
    for (const auto &[twips, pixels] : cases) {
        EXPECT_EQ(twipsToPixels(twips), pixels) << twips;
    }
    EXPECT_DOUBLE_EQ(pixelsToTwips(365), 5475.0);
}

} // namespace
