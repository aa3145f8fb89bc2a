#include "settings/TitleFromFileName.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase
{
    const char *fileName;
    const char *title;
};

void PrintTo(const TitleCase &c, std::ostream *os)
{
    *os << '"' << c.fileName << '"';
}

class TitleFromFileNameTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(TitleFromFileNameTest, MakesTheDisplayTitle)
{
    EXPECT_EQ(TitleFromFileName(QString::fromUtf8(GetParam().fileName)),
              QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleFromFileNameTest,
    ::testing::Values(
        TitleCase {"MyFirstSong.ovw", "My First Song"}, TitleCase {"AB.ovw", "A B"},
        TitleCase {"my  song.ovw", "my song"}, TitleCase {"rock_n_roll2.ovw", "rocknroll2"},
        TitleCase {"Take 3.final.ovw", "Take 3"},
        // A capital after a kept space gets no second space.
        TitleCase {"My Song", "My Song"},
        // Only A to Z count as capitals; other letters are dropped, leaving the blank alone.
        TitleCase {"Café Ölwerk.ovw", "Caf lwerk"}, TitleCase {"", ""}, TitleCase {".ovw", ""},
        TitleCase {"  Intro  .ovw", "Intro"}));

} // namespace
