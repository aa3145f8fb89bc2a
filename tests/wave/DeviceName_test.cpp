// A device name in a capability record: at most 31 bytes, never the first bytes of a character
// without the rest.
#include "wave/WaveService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string &part, int times)
{
    std::string whole;
    for (int i = 0; i < times; ++i)
        whole += part;
    return whole;
}

TEST(CapabilityName, CutsLongNamesOnACharacterBoundary)
{
    struct Case
    {
        const char *name;
        std::string whole;
        std::string kept;
    };
    // Exactly 31 characters, so it fills the limit by itself and anything appended must be
    // dropped.
    const std::string ascii31 = "HDA Intel PCH: ALC3246 Analog (";
    const std::string a = "a";
    const std::string eAcute = "\xC3\xA9"; // two bytes
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    const std::string microphone = "\xF0\x9F\x8E\xA4"; // four bytes
    // The rows place a character on either side of the limit. 30 + 2 bytes would end at 32, so the
    // whole character goes and 30 remain; 29 + 2 ends at 31 and stays. 28 + 4 falls back to 28,
    // and eleven characters of three bytes keep ten, which is 30.
    const Case cases[] = {
        {"short", "pulse", "pulse"},
        {"exactly 31 bytes", ascii31, ascii31},
        {"ASCII past 31 bytes", ascii31 + "hw:0,0)", ascii31},
        {"two-byte character across the end", repeat(a, 30) + eAcute + "b", repeat(a, 30)},
        {"two-byte character ending at byte 31", repeat(a, 29) + eAcute + "b",
         repeat(a, 29) + eAcute},
        {"four-byte character across the end", repeat(a, 28) + microphone + "x", repeat(a, 28)},
        {"three-byte characters only", repeat(euro, 11), repeat(euro, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is a view, so the name it may point into has to outlive it; c.whole does.
        const std::string_view cut = capabilityName(c.whole);
        EXPECT_EQ(std::string(cut), c.kept);
        // One byte of the array is left for the terminator.
        EXPECT_LE(cut.size(), sizeof(WAVEINCAPS::szPname) - 1);
    }
}

} // namespace
