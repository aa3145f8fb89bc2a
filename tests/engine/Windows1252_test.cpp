/*
 * Checks the conversion between UTF-8 and Windows-1252 in both directions, with tables of text and
 * expected bytes and then a pass over the whole byte range.
 */
#include "engine/format/Windows1252.h"

#include <gtest/gtest.h>

namespace {

std::string encode(std::string_view utf8)
{
    return utf8ToWindows1252(utf8);
}

std::string decode(std::string_view bytes)
{
    return windows1252ToUtf8(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

} // namespace

TEST(Windows1252, CharactersAndTheirBytes)
{
    const struct
    {
        const char *utf8;
        const char *bytes;
    } cases[] = {
        {"Take 1", "Take 1"},
        {"Caf\u00e9 \u00a9\u00ff", "Caf\xE9 \xA9\xFF"},
        {"\u20ac\u201c\u2122\u0178", "\x80\x93\x99\x9F"}, // the range where it differs from Latin-1
        {"\u0081\u009d", "\x81\x9D"}, // unassigned bytes keep their C1 control
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encode(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(decode(c.bytes), c.utf8) << c.utf8;
    }
}

// The number of marks matters as well: a well-formed character without a place gives one however
// many bytes it takes, so the four of U+1F3B5 become a single mark, while ED A0 80 gives three,
// one for each byte.
TEST(Windows1252, WhatHasNoByteBecomesAQuestionMark)
{
    const struct
    {
        std::string_view utf8;
        const char *bytes;
    } cases[] = {
        {"\u65e5\u672c", "??"},  {"\U0001F3B5 a", "? a"},
        {"\u0100", "?"},         {"\xC3", "?"}, // cut short
        {"\xC0\xA9", "??"}, // overlong form of a byte that has a place
        {"\xED\xA0\x80", "???"}, // a surrogate
        {"\xFF\xFE", "??"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encode(c.utf8), c.bytes);
    }
}

TEST(Windows1252, EveryByteSurvivesARoundTrip)
{
    std::string all;
    // An int, since an 8-bit counter would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b) {
        all += char(b);
    }
    EXPECT_EQ(encode(decode(all)), all);
}
