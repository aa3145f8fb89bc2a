// Names of files kept beside a recording: unchanged while they fit the file system's limit;
// past it, still within the limit, still distinct for distinct recordings, and never cut inside
// a character.

#include "engine/format/SideFileName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

bool isUtf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
        if (i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(SideFileName, KeepsNamesThatFitAndShortensTheOthersApart)
{
    EXPECT_EQ(sideFileName("/rec/song.ovw", "", ".undo"), "/rec/song.ovw.undo");
    EXPECT_EQ(sideFileName("song.ovw", ".", ".lock"), ".song.ovw.lock");
    const std::string fits(250, 'a');
    EXPECT_EQ(sideFileName("/rec/" + fits, "", ".undo"), "/rec/" + fits + ".undo");

    // Two names alike up to far past where a shortened name is cut.
    const std::string first = std::string(250, 'a') + "1.ovw";
    const std::string second = std::string(250, 'a') + "2.ovw";
    for (const char *prefix : {"", "."}) {
        const std::string a = sideFileName("/rec/" + first, prefix, ".undo");
        const std::string b = sideFileName("/rec/" + second, prefix, ".undo");
        EXPECT_NE(a, b);
        EXPECT_LE(nameOf(a).size(), 255U);
        EXPECT_EQ(a.rfind("/rec/" + std::string(prefix) + "aaaa", 0), 0U) << a;
        EXPECT_TRUE(a.ends_with(".undo")) << a;
        EXPECT_EQ(sideFileName("/rec/" + first, prefix, ".undo"), a) << "the same every time";
    }
}

TEST(SideFileName, CutsAShortenedNameBetweenCharacters)
{
    // Two-byte characters from every starting offset, so that one of them straddles the cut.
    for (const std::string lead : {"", "x"}) {
        std::string name = lead;
        while (name.size() < 254) {
            name += "é";
        }
        const std::string side = nameOf(sideFileName("/rec/" + name, ".", ".lock"));
        EXPECT_LE(side.size(), 255U);
        EXPECT_TRUE(isUtf8(side)) << side;
    }
}

} // namespace
