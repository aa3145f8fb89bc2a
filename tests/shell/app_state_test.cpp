/*
 * Checks how EnumerateWaveDevices fills an AppState from a wave service and a store: device
 * counts, capability records, whole names and the chosen device ids. Fake devices stand behind the
 * service, so a test sets how many there are and which fail to describe themselves. A stored id
 * that names no present device becomes -1 in the state and in the store.
 */
#include "FakeWaveService.h"
#include "TemporarySettings.h"
#include "settings/AppState.h"
#include "settings/SettingsStore.h"

#include <optional>

namespace {

using AppStateTest = TemporarySettingsTest;

TEST_F(AppStateTest, CountsDevicesAndReadsTheirCapabilities)
{
    FakeWaveService service(2, 3);
    // The id counts for both directions, so input 1 and output 1 are the empty entries checked
    // below.
    service.failingCaps = {1};
    SettingsStore store;
    AppState state;

    EnumerateWaveDevices(service, store, state);

    EXPECT_EQ(state.WaveInDeviceCount, 2);
    EXPECT_EQ(state.WaveOutDeviceCount, 3);
    // Fatal checks, because the lines below index into both lists.
    ASSERT_EQ(state.WaveInCaps.size(), 2u);
    ASSERT_EQ(state.WaveOutCaps.size(), 3u);
    EXPECT_STREQ(state.WaveInCaps[0].szPname, "In 0");
    EXPECT_STREQ(state.WaveOutCaps[2].szPname, "Out 2");
    EXPECT_EQ(state.WaveOutCaps[2].wChannels, 2);
    // A device that cannot describe itself keeps an empty entry and the others are still read.
    EXPECT_STREQ(state.WaveInCaps[1].szPname, "");
    EXPECT_EQ(state.WaveInCaps[1].dwFormats, 0u);
    EXPECT_STREQ(state.WaveOutCaps[1].szPname, "");
}

// The capability records hold 31 bytes of a name; the lists show the whole of it.
TEST_F(AppStateTest, KeepsTheWholeDeviceNamesForTheLists)
{
    FakeWaveService service(3, 1);
    service.failingCaps = {2};
    // This name has 40 characters, more than a record's 31 bytes can hold.
    service.wholeInputNames = {{0, "USB Audio Device: Analog Stereo (hw:2,0)"}};
    SettingsStore store;
    AppState state;

    EnumerateWaveDevices(service, store, state);

    EXPECT_EQ(WaveInDeviceName(state, 0),
              QStringLiteral("USB Audio Device: Analog Stereo (hw:2,0)"));
    EXPECT_EQ(WaveInDeviceName(state, 1), QStringLiteral("In 1"));
    // Input 2 exists but cannot describe itself, and input 3 is past the end; both give an empty
    // name.
    EXPECT_EQ(WaveInDeviceName(state, 2), QString());
    EXPECT_EQ(WaveInDeviceName(state, 3), QString());
    EXPECT_EQ(WaveOutDeviceName(state, 0), QStringLiteral("Out 0"));
    EXPECT_EQ(WaveOutDeviceName(state, WAVE_MAPPER), QString());
}

// One stored id, the number of devices it meets, and what must be in the state and the store
// afterwards.
struct DeviceIdCase
{
    const char *name;
    uint32_t devices;
    std::optional<const char *> stored; // nothing: the key is absent
    int id;
    std::optional<const char *> storedAfter;
};

class DeviceIdTest : public ::testing::TestWithParam<DeviceIdCase>
{
protected:
    QTemporaryDir folder;
};

// Runs each case once as the input and once as the output direction, with the other direction
// left at its default.
TEST_P(DeviceIdTest, KeepsIdsOfPresentDevicesAndResetsTheRestSilently)
{
    const DeviceIdCase &c = GetParam();
    // Tells an absent key from one holding empty text, which get() with an empty default could not
    // do.
    const auto stored = [](const SettingsStore &store, SettingKey key) -> std::optional<QString> {
        if (!store.contains(key))
            return std::nullopt;
        return store.get(key, QString());
    };
    const auto expected = c.storedAfter
        ? std::optional<QString>(QString::fromLatin1(*c.storedAfter))
        : std::nullopt;

    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        // A file for each direction keeps the first pass from leaving an id that the second would
        // read.
        SettingsStore store(folder.filePath(input ? "input.conf" : "output.conf"));
        const SettingKey key = input ? SettingKeys::WaveInDeviceId : SettingKeys::WaveOutDeviceId;
        if (c.stored)
            store.save(key, QString::fromLatin1(*c.stored));
        // The tested direction gets the case's count and the other gets one device, so mixing up
        // the counts would show.
        FakeWaveService service(input ? c.devices : 1, input ? 1 : c.devices);
        AppState state;

        EnumerateWaveDevices(service, store, state);

        EXPECT_EQ(input ? state.WaveInDeviceId : state.WaveOutDeviceId, c.id);
        EXPECT_EQ(stored(store, key), expected);
    }
}

// With 2 devices the ids are 0 and 1, so "1" is kept and "2" becomes "-1". The names end up in the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Ids, DeviceIdTest,
    ::testing::Values(DeviceIdCase {"pastTheLastDevice", 2, "2", -1, "-1"},
                      DeviceIdCase {"lastDevice", 2, "1", 1, "1"},
                      DeviceIdCase {"defaultWithoutDevices", 0, "-1", -1, "-1"},
                      DeviceIdCase {"belowTheDefault", 2, "-2", -1, "-1"},
                      DeviceIdCase {"notANumber", 2, "card", -1, "-1"},
                      DeviceIdCase {"absentStaysAbsent", 2, std::nullopt, -1, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
