/*
 * Checks the settings layer from text to file: the parse and format functions, then SettingsStore,
 * which saves text under a key and reads it back with a default, and last readRunSettings, which
 * builds on the store. The fixture tests use the default store in a temporary configuration
 * folder. The file tests name their own path, to control what is on disk before the store sees it.
 */
#include "TemporarySettings.h"
#include "settings/RunSettings.h"
#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <optional>

namespace {

struct ParseCase
{
    const char *text;
    std::optional<double> value; // nothing: the text does not parse
};

// Brings the int, float and bool results to one type so that a single table type serves the three
// parsers. The conversion to double is exact for them, and true becomes 1.
template<typename T> std::optional<double> asDouble(std::optional<T> parsed)
{
    return parsed ? std::optional<double>(double(*parsed)) : std::nullopt;
}

// The parser comes in as a lambda, and text without a value in the table must give nothing rather
// than 0.
void expectParses(const std::vector<ParseCase> &cases, auto parse)
{
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asDouble(parse(QString::fromLatin1(c.text))), c.value);
    }
}

TEST(SettingValueTest, ParsesDecimalIntegers)
{
    // Blanks around the number and a leading zero are accepted, and "08" is decimal 8. The last
    // row exceeds the range of a 32-bit int and must fail rather than wrap.
    expectParses({{"8", 8},
                  {" -1 ", -1},
                  {"08", 8},
                  {"32000", 32000},
                  {"", std::nullopt},
                  {"8.0", std::nullopt},
                  {"eight", std::nullopt},
                  {"0x10", std::nullopt},
                  {"99999999999", std::nullopt}},
                 [](const QString &text) { return parseInt(text); });
}

TEST(SettingValueTest, ParsesFiniteSinglePrecisionNumbers)
{
    // The "0.1" row expects double(0.1f) because the nearest float to 0.1 is not the nearest
    // double. "1e39" is beyond the largest float, about 3.4e38, and must give nothing instead of
    // infinity.
    expectParses({{"2", 2},
                  {"0.25", 0.25},
                  {" 16 ", 16},
                  {"0.1", double(0.1f)},
                  {"1e1", 10},
                  {"0,25", std::nullopt},
                  {"nan", std::nullopt},
                  {"inf", std::nullopt},
                  {"1e39", std::nullopt},
                  {"", std::nullopt},
                  {"two", std::nullopt}},
                 [](const QString &text) { return parseFloat(text); });
}

TEST(SettingValueTest, ParsesBooleansAsTrueInAnyCaseOrNonZero)
{
    // A number counts as true when it is not zero, so "0.5" is true and must not be cut to 0
    // first. "yes" is neither a number nor one of the two words.
    expectParses({{"True", 1},
                  {"TRUE", 1},
                  {" true ", 1},
                  {"-1", 1},
                  {"2", 1},
                  {"0.5", 1},
                  {"False", 0},
                  {"false", 0},
                  {"0", 0},
                  {"0.0", 0},
                  {"yes", std::nullopt},
                  {"", std::nullopt}},
                 [](const QString &text) { return parseBool(text); });
}

TEST(SettingValueTest, WritesTheShortestDecimalThatReadsBackTheSameFloat)
{
    EXPECT_EQ(formatFloat(2.0f), "2");
    EXPECT_EQ(formatFloat(0.25f), "0.25");
    EXPECT_EQ(formatFloat(0.1f), "0.1");
    EXPECT_EQ(formatFloat(16.0f), "16");
    // These values need more digits than the ones above. nextafter gives the float just above
    // 0.1f, which must not be written as "0.1", since that would read back as its neighbour.
    for (const float value : {0.3f, 1.0f / 3.0f, 15.999999f, std::nextafter(0.1f, 1.0f)})
        EXPECT_EQ(parseFloat(formatFloat(value)), value) << formatFloat(value).toStdString();
    EXPECT_EQ(formatBool(true), "True");
    EXPECT_EQ(formatBool(false), "False");
}

using SettingsStoreTest = TemporarySettingsTest;

TEST_F(SettingsStoreTest, WritesEachValueToTheUsersIniFileAtOnce)
{
    SettingsStore store;
    EXPECT_EQ(store.fileName(), configFile());
    EXPECT_TRUE(store.saveFloat(SettingKeys::TimeSlice, 0.25f));
    EXPECT_TRUE(store.saveInt(SettingKeys::RecordDelay, 20));

    // The store is still alive here, so what the file holds was written by the save calls and not
    // by a destructor.
    QFile file(configFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the store must not wait to be destroyed";
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Performance]\nTimeSlice=0.25\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("RecordDelay=20")) << text.toStdString();
}

TEST_F(SettingsStoreTest, ReadsValuesBackAndDefaultsForAbsentKeys)
{
    {
        // The inner scope destroys the first store, so the values read below have outlived the
        // object that saved them.
        SettingsStore store;
        store.save(SettingKeys::RecordDelay, "20");
        store.save(SettingKeys::CurrentWavefile, "");
    }
    SettingsStore store;
    EXPECT_EQ(store.get(SettingKeys::RecordDelay, "10"), "20");
    // Saving the empty string clears a key without removing it.
    EXPECT_TRUE(store.contains(SettingKeys::CurrentWavefile));
    // A key that is present with empty text gives that text; the default is for absent keys.
    EXPECT_EQ(store.get(SettingKeys::CurrentWavefile, "none"), "");
    EXPECT_FALSE(store.contains(SettingKeys::Author));
    EXPECT_EQ(store.get(SettingKeys::Author, "nobody"), "nobody");
}

TEST_F(SettingsStoreTest, TypedReadersFallBackOnTheirDefaultForUnparsableValues)
{
    // The first three values do not parse and must give the defaults. "22050" and "false" do parse
    // and differ from the defaults passed below, which shows that a default does not win over a
    // good value.
    SettingsStore store;
    store.save(SettingKeys::NoOfBuffers, "many");
    store.save(SettingKeys::TimeSlice, "");
    store.save(SettingKeys::SafeRecord, "maybe");
    store.save(SettingKeys::SampleRate, "22050");
    store.save(SettingKeys::PlaybackMeters, "false");

    EXPECT_EQ(store.readInt(SettingKeys::NoOfBuffers, 8), 8);
    EXPECT_EQ(store.readFloat(SettingKeys::TimeSlice, 0.25f), 0.25f);
    EXPECT_TRUE(store.readBool(SettingKeys::SafeRecord, true));
    EXPECT_EQ(store.readInt(SettingKeys::SampleRate, 44100), 22050);
    EXPECT_FALSE(store.readBool(SettingKeys::PlaybackMeters, true));
    EXPECT_EQ(store.readInt(SettingKeys::RecordDelay, 1), 1);
}

TEST_F(SettingsStoreTest, IgnoresTheSystemWideFile)
{
    QTemporaryDir system;
    // Moves the system scope to a temporary folder, so the test needs no right to write to the
    // real one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
    {
        // The destructor of QSettings writes pending changes, so the scope puts the system-wide
        // file on disk before the store is made.
        QSettings systemWide(QSettings::NativeFormat, QSettings::SystemScope, "Tamrix", "Tamrix");
        systemWide.setValue("Options/Initialise", "Yes");
    }

    SettingsStore store;
    EXPECT_FALSE(store.contains(SettingKeys::Initialise));
    EXPECT_EQ(store.get(SettingKeys::Initialise, "No"), "No");
}

// QSettings takes an unquoted comma in an INI value as a list separator and would give
// "/home/me/rock" and "pop". The store must hand back the whole line as one text.
TEST(SettingsStoreFileTest, KeepsTextWithCommasFromAHandEditedFile)
{
    QTemporaryDir folder;
    const QString fileName = folder.filePath("edited.conf");
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Current]\nDirectory=/home/me/rock,pop\n");
    file.close();

    SettingsStore store(fileName);
    EXPECT_EQ(store.get(SettingKeys::Directory, ""), "/home/me/rock,pop");
}

TEST(SettingsStoreFileTest, ReportsAFileThatCannotBeWritten)
{
    QTemporaryDir folder;
    QFile notAFolder(folder.filePath("file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();

    // A regular file stands where the store's folder should be, so the folder cannot be made and
    // save must return false.
    SettingsStore store(folder.filePath("file/store.conf"));
    EXPECT_FALSE(store.save(SettingKeys::RecordDelay, "20"));

    // Once a real folder replaces the file, the same store object must be able to save: an earlier
    // failure may not stick.
    ASSERT_TRUE(notAFolder.remove());
    ASSERT_TRUE(QDir(folder.path()).mkdir("file"));
    EXPECT_TRUE(store.save(SettingKeys::RecordDelay, "30"));
}

TEST_F(SettingsStoreTest, RunSettingsUseTheTransportsDefaultsUntilStored)
{
    SettingsStore store;
    RunSettings run = readRunSettings(store);
    EXPECT_EQ(run.TimeSlice, 0.25f);
    EXPECT_EQ(run.NoOfBuffers, 8);
    EXPECT_EQ(run.BlockSize, 1);
    EXPECT_FALSE(run.WindowsFileBuffering);

    store.save(SettingKeys::TimeSlice, "3.5");
    store.save(SettingKeys::NoOfBuffers, "12");
    store.save(SettingKeys::BlockSize, "4");
    store.save(SettingKeys::WindowsFileBuffering, "True");
    // readRunSettings returns a copy of the values, so a change in the store shows after another
    // call, not in the earlier result.
    run = readRunSettings(store);
    EXPECT_EQ(run.TimeSlice, 3.5f);
    EXPECT_EQ(run.NoOfBuffers, 12);
    EXPECT_EQ(run.BlockSize, 4);
    EXPECT_TRUE(run.WindowsFileBuffering);
}

} // namespace
