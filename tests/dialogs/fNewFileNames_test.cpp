// The file browser's text rules: file names made from titles, the characters each box takes, and
// recording dates.

#include "dialogs/fNewFileNames.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct TitleCase
{
    const char *title;
    const char *filename;
};

class FilenameFromTitleCases : public testing::TestWithParam<TitleCase>
{
};

TEST_P(FilenameFromTitleCases, JoinsWordsWithCapitals)
{
    EXPECT_EQ(FilenameFromTitle(QString::fromUtf8(GetParam().title)),
              QString::fromUtf8(GetParam().filename));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FilenameFromTitleCases,
    testing::Values(TitleCase {"my first song", "MyFirstSong"}, TitleCase {"take 2", "Take"},
                    TitleCase {"  my   song  ", "MySong"}, TitleCase {"ABC def", "ABCDef"},
                    // After a dropped character the next letter is not a word start.
                    TitleCase {"my-song", "Mysong"}, TitleCase {"2nd take", "ndTake"},
                    TitleCase {"rock_n_roll", "Rocknroll"}, TitleCase {"café au lait", "CafAuLait"},
                    TitleCase {"", ""}, TitleCase {"12 34", ""}));

TEST(KeyFilters, PassLettersDigitsSpacesAndEditingKeys)
{
    struct Case
    {
        int key;
        bool title;
        bool filename;
    };
    const Case cases[] = {
        {'a', true, true},   {'Z', true, true},   {'0', true, true},    {'9', true, true},
        {' ', true, true},   {8, true, true},     {13, true, true},     {'.', false, true},
        {'*', false, false}, {'/', false, false}, {'-', false, false},  {'_', false, false},
        {':', false, false}, {9, false, false},   {0xE9, false, false}, {0, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FilterTitleKey(c.key), c.title ? c.key : 0) << "key " << c.key;
        EXPECT_EQ(FilterFilenameKey(c.key), c.filename ? c.key : 0) << "key " << c.key;
    }
}

TEST(RecordingDates, SerialsBecomeLocalDatesAndTimes)
{
    struct Case
    {
        double serial;
        QDateTime expected;
    };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
        {45000.75, QDateTime(QDate(2023, 3, 15), QTime(18, 0))},
        // Before the epoch the day counts back while the time of day still counts forward.
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        // A time a hair short of midnight is shown as the next day, never as an invalid time.
        {1.9999999999, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DateTimeFromSerial(c.serial), c.expected) << "serial " << c.serial;
    }
    EXPECT_EQ(
        DateTextFromSerial(45000.5),
        QLocale().toString(QDateTime(QDate(2023, 3, 15), QTime(12, 0)), QLocale::ShortFormat));
}

} // namespace
