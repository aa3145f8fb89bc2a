/*
 * Checks that InitialiseSettings seeds a store only when its marker allows it, and that
 * ValidateSettings puts a fallback in place of a stored value it rejects. The stores are real
 * files in temporary folders, and values are written and compared as text, so a test can plant
 * something that is not a number and see exactly what is kept afterwards. A table tries
 * ValidateSettings on one key at a time; the last tests run it on whole stores, seeded by
 * InitialiseSettings or empty.
 */
#include "TemporarySettings.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsValidation.h"

#include <QFile>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<SettingKey, const char *>>;

// Tells an absent key from one stored empty: without the contains check both would come back as an
// empty string.
std::optional<QString> stored(const SettingsStore &store, SettingKey key)
{
    if (!store.contains(key))
        return std::nullopt;
    return store.get(key, QString());
}

void expectStored(const SettingsStore &store, const Values &values)
{
    for (const auto &[key, value] : values)
        EXPECT_EQ(stored(store, key), QString::fromLatin1(value)) << key.section << "/" << key.name;
}

QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using InitialiseSettingsTest = TemporarySettingsTest;

TEST_F(InitialiseSettingsTest, SeedsAnEmptyStoreOnce)
{
    SettingsStore store;
    // True reports that the store was seeded. The slash at the end of the path is dropped:
    // Directory holds /opt/tamrix below.
    EXPECT_TRUE(InitialiseSettings(store, "/opt/tamrix/"));

    expectStored(store,
                 {{SettingKeys::Initialise, "Yes"},
                  {SettingKeys::WaveInDeviceId, "-1"},
                  {SettingKeys::WaveOutDeviceId, "-1"},
                  {SettingKeys::NoOfTracks, "6"},
                  {SettingKeys::RecordDelay, "10"},
                  {SettingKeys::SampleRate, "32000"},
                  {SettingKeys::DelayedRecording, "True"},
                  {SettingKeys::SafeRecord, "True"},
                  {SettingKeys::PlaybackMeters, "True"},
                  {SettingKeys::Directory, "/opt/tamrix"},
                  {SettingKeys::NoOfBuffers, "8"},
                  {SettingKeys::TimeSlice, "2"}});
    for (const SettingKey key :
         {SettingKeys::BlockSize, SettingKeys::WindowsFileBuffering, SettingKeys::Author,
          SettingKeys::FileDetails, SettingKeys::CurrentWavefile})
        EXPECT_FALSE(store.contains(key)) << key.name;

    // The marker now says Yes, so a second call returns false and the other path is not taken.
    EXPECT_FALSE(InitialiseSettings(store, "/elsewhere"));
    EXPECT_EQ(stored(store, SettingKeys::Directory), "/opt/tamrix");
}

TEST_F(InitialiseSettingsTest, SeedsOnlyWhenTheMarkerIsExactlyNo)
{
    // An empty marker still counts as present and blocks seeding, unlike the absent one in the
    // test above; case and a leading space matter too.
    const struct
    {
        const char *marker;
        bool seeds;
    } cases[] = {{"No", true},   {"no", false}, {"NO", false},     {" No", false},
                 {"Yes", false}, {"", false},   {"garbage", false}};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.marker);
        const QString fileName = configHome.filePath(QString::fromLatin1(c.marker) + ".conf");
        QByteArray before;
        {
            SettingsStore store(fileName);
            store.save(SettingKeys::Initialise, c.marker);
            store.save(SettingKeys::NoOfTracks, "3");
            // Read while the store is still open, so the comparison below also needs save to have
            // reached the file by now.
            before = contentsOf(fileName);
        }
        SettingsStore store(fileName);
        EXPECT_EQ(InitialiseSettings(store, "/opt/tamrix"), c.seeds);
        if (c.seeds)
            EXPECT_EQ(stored(store, SettingKeys::NoOfTracks), "6");
        else
            EXPECT_EQ(contentsOf(fileName), before);
    }
}

struct CheckCase
{
    SettingKey key;
    const char *value;
    const char *after; // the reset value, or value itself when it is valid
};

// GoogleTest finds this through the namespace of CheckCase, so it has to stay here; otherwise a
// failing case would be printed as bytes.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.key.name << "=\"" << c.value << '"';
}

class ValidateSettingsTest : public ::testing::TestWithParam<CheckCase>
{
protected:
    QTemporaryDir folder;
};

TEST_P(ValidateSettingsTest, KeepsValidValuesAndResetsTheOthers)
{
    const CheckCase &c = GetParam();
    SettingsStore store(folder.filePath("store.conf"));
    store.save(c.key, c.value);

    // The expected result follows from the row: "0.1" stays "0.1" and gives true, "0.09" becomes
    // "2" and gives false. The string_view makes == compare characters; two plain pointers would
    // compare addresses.
    EXPECT_EQ(ValidateSettings(store), std::string_view(c.value) == c.after);
    EXPECT_EQ(stored(store, c.key), QString::fromLatin1(c.after));
}

// Many rows sit on or just past a limit: for TimeSlice 0.1 and 16 are kept, 0.09 and 16.5 go back
// to 2. NoOfBuffers 7 is refused although it lies between the accepted 2 and 32. Text that is no
// number falls back like a number out of range.
INSTANTIATE_TEST_SUITE_P(Checks, ValidateSettingsTest,
                         ::testing::Values(CheckCase {SettingKeys::TimeSlice, "0.1", "0.1"},
                                           CheckCase {SettingKeys::TimeSlice, "16", "16"},
                                           CheckCase {SettingKeys::TimeSlice, "0.09", "2"},
                                           CheckCase {SettingKeys::TimeSlice, "16.5", "2"},
                                           CheckCase {SettingKeys::TimeSlice, "0", "2"},
                                           CheckCase {SettingKeys::TimeSlice, "fast", "2"},
                                           CheckCase {SettingKeys::TimeSlice, "", "2"},
                                           CheckCase {SettingKeys::NoOfTracks, "1", "1"},
                                           CheckCase {SettingKeys::NoOfTracks, "0", "8"},
                                           CheckCase {SettingKeys::NoOfTracks, "9", "8"},
                                           CheckCase {SettingKeys::NoOfBuffers, "2", "2"},
                                           CheckCase {SettingKeys::NoOfBuffers, "32", "32"},
                                           CheckCase {SettingKeys::NoOfBuffers, "7", "8"},
                                           CheckCase {SettingKeys::NoOfBuffers, "34", "8"},
                                           CheckCase {SettingKeys::NoOfBuffers, "0", "8"},
                                           CheckCase {SettingKeys::SampleRate, "11025", "11025"},
                                           CheckCase {SettingKeys::SampleRate, "48000", "48000"},
                                           CheckCase {SettingKeys::SampleRate, "96000", "32000"},
                                           CheckCase {SettingKeys::SampleRate, "44.1k", "32000"},
                                           CheckCase {SettingKeys::BlockSize, "8", "8"},
                                           CheckCase {SettingKeys::BlockSize, "0", "2"},
                                           CheckCase {SettingKeys::BlockSize, "9", "2"},
                                           CheckCase {SettingKeys::RecordDelay, "240", "240"},
                                           CheckCase {SettingKeys::RecordDelay, "0", "10"},
                                           CheckCase {SettingKeys::RecordDelay, "300", "10"}));

using ValidateStoreTest = TemporarySettingsTest;

TEST_F(ValidateStoreTest, ResetsEveryInvalidKeyInOnePassAndLeavesTheRest)
{
    SettingsStore store;
    InitialiseSettings(store, "/opt/tamrix");
    store.save(SettingKeys::TimeSlice, "0.09");
    store.save(SettingKeys::NoOfBuffers, "7");
    store.save(SettingKeys::SampleRate, "rate");
    store.save(SettingKeys::RecordDelay, "300");

    EXPECT_FALSE(ValidateSettings(store));
    // NoOfTracks keeps the seeded 6, not the 8 that ValidateSettings would put in for a bad value.
    expectStored(store,
                 {{SettingKeys::TimeSlice, "2"},
                  {SettingKeys::NoOfBuffers, "8"},
                  {SettingKeys::SampleRate, "32000"},
                  {SettingKeys::RecordDelay, "10"},
                  {SettingKeys::NoOfTracks, "6"}});
    // The second pass finds nothing to reset, so the fallbacks are themselves valid.
    EXPECT_TRUE(ValidateSettings(store));
}

TEST_F(ValidateStoreTest, AbsentKeysPassAndAreNotWritten)
{
    SettingsStore store;
    InitialiseSettings(store, "/opt/tamrix");
    EXPECT_TRUE(ValidateSettings(store));
    // Seeding leaves BlockSize out, and validating must not fill in its fallback of 2.
    EXPECT_FALSE(store.contains(SettingKeys::BlockSize));

    SettingsStore empty(configHome.filePath("empty.conf"));
    EXPECT_TRUE(ValidateSettings(empty));
    // Neither opening nor validating an empty store may create its file.
    EXPECT_FALSE(QFile::exists(empty.fileName()));
}

} // namespace
