#include "FakeWaveService.h"
#include "TemporarySettings.h"
#include "settings/AppState.h"
#include "settings/SettingsStore.h"

#include <memory>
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

// A run only finds its devices: it asks no device for its formats, and finds the same devices,
// by the same names, as the enumeration that reads them.
TEST_F(AppStateTest, ARunFindsItsDevicesWithoutAskingForTheirFormats)
{
    const auto enumerate = [](DeviceDetail detail, int &described) {
        FakeWaveService service(3, 2);
        service.wholeInputNames = {{1, "USB Audio Device: Analog Stereo (hw:2,0)"}};
        SettingsStore store;
        AppState state;
        EnumerateWaveDevices(service, store, state, detail);
        described = service.described();
        return state;
    };
    int withFormats = 0;
    int namesOnly = 0;
    const AppState full = enumerate(DeviceDetail::WithFormats, withFormats);
    const AppState run = enumerate(DeviceDetail::NamesOnly, namesOnly);

    EXPECT_EQ(withFormats, 5);
    EXPECT_EQ(namesOnly, 0);
    EXPECT_EQ(run.WaveInDeviceCount, 3);
    EXPECT_EQ(run.WaveOutDeviceCount, 2);
    EXPECT_EQ(run.WaveInCaps.size(), 3u);
    EXPECT_EQ(run.WaveOutCaps.size(), 2u);
    EXPECT_EQ(run.WaveInNames, full.WaveInNames);
    EXPECT_EQ(run.WaveInIdentities, full.WaveInIdentities);
    EXPECT_EQ(run.WaveOutIdentities, full.WaveOutIdentities);
    EXPECT_EQ(run.WaveInDeviceId, full.WaveInDeviceId);
    EXPECT_EQ(WaveInDeviceName(run, 1), QStringLiteral("USB Audio Device: Analog Stereo (hw:2,0)"));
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

// Devices kept by sound system and name: what was chosen among the devices of one session is
// found among those of the next, whatever their order, or gives way to the default with a message.
struct ReorderCase
{
    const char *name;
    std::vector<std::string> before; // device names by id, when the choice was made
    int chosen; // the id chosen then
    std::vector<std::string> after; // device names by id in the next session
    int id; // the id found then
    bool gone = false; // the message names the device chosen and the default
};

void PrintTo(const ReorderCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeviceReorderTest : public ::testing::TestWithParam<ReorderCase>
{
protected:
    QTemporaryDir folder;
};

std::unique_ptr<FakeWaveService> servicesNamed(const std::vector<std::string> &names, bool input)
{
    const auto count = uint32_t(names.size());
    auto service = std::make_unique<FakeWaveService>(input ? count : 1, input ? 1 : count);
    service->hostApi = "Fake Sound";
    auto &whole = input ? service->wholeInputNames : service->wholeOutputNames;
    whole[WAVE_MAPPER] = "The Default";
    for (size_t id = 0; id < names.size(); ++id)
        whole[int(id)] = names[id];
    return service;
}

TEST_P(DeviceReorderTest, TheChosenDeviceIsFoundByItsName)
{
    const ReorderCase &c = GetParam();
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        const DeviceSide side = input ? DeviceSide::Input : DeviceSide::Output;
        SettingsStore store(folder.filePath(input ? "input.conf" : "output.conf"));
        AppState chosen;
        EXPECT_TRUE(EnumerateWaveDevices(*servicesNamed(c.before, input), store, chosen).empty());
        const auto &identities = input ? chosen.WaveInIdentities : chosen.WaveOutIdentities;
        saveDeviceChoice(store, side, c.chosen,
                         c.chosen >= 0 ? identities[size_t(c.chosen)] : DeviceIdentity {});

        // Twice: a session that fell back to the default keeps the choice for the next one.
        for (int session = 0; session < 2; ++session) {
            AppState state;
            const std::vector<QString> notes
                = EnumerateWaveDevices(*servicesNamed(c.after, input), store, state);
            EXPECT_EQ(input ? state.WaveInDeviceId : state.WaveOutDeviceId, c.id);
            ASSERT_EQ(notes.size(), c.gone ? 1u : 0u);
            if (c.gone) {
                const QString name = QString::fromStdString(c.before[size_t(c.chosen)]);
                EXPECT_EQ(notes[0],
                          QStringLiteral("The %1 device \"%2\" (Fake Sound) chosen in the sound "
                                         "card setup is not there; the default %1 device \"The "
                                         "Default\" is used in its place.")
                              .arg(input ? "input" : "output", name));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceReorderTest,
    ::testing::Values(
        ReorderCase {
            "reordered", {"Card A", "Card B", "Card C"}, 1, {"Card C", "Card A", "Card B"}, 2},
        // A sound server lists another program's stream as a device while it plays.
        ReorderCase {
            "aStreamListedFirst", {"Card A", "Card B"}, 1, {"Stream", "Card A", "Card B"}, 2},
        ReorderCase {"unplugged", {"Card A", "Card B"}, 1, {"Card A", "Card C"}, -1, true},
        ReorderCase {"noDevicesLeft", {"Card A"}, 0, {}, -1, true},
        // Among devices of the same name, the id chosen tells them apart while it can.
        ReorderCase {"twoOfOneName", {"USB", "USB"}, 1, {"USB", "USB"}, 1},
        ReorderCase {"oneOfTwoLeft", {"Card A", "USB", "USB"}, 2, {"USB"}, 0},
        // A card plugged in before it gives it another number; the rest of its name is its own.
        ReorderCase {"cardRenumbered",
                     {"HDA Intel (hw:0,0)", "USB Audio (hw:1,0)"},
                     1,
                     {"HDA Intel (hw:0,0)", "Headset (hw:1,0)", "USB Audio (hw:2,0)"},
                     2},
        ReorderCase {"theDefault", {"Card A", "Card B"}, -1, {"Card B"}, -1}),
    [](const auto &info) { return std::string(info.param.name); });

// Settings from before names were kept hold an id alone: it stands for the device it names now,
// which is kept by name from then on.
TEST(DeviceChoice, AnIdAloneIsKeptByTheNameOfItsDeviceFromThenOn)
{
    QTemporaryDir folder;
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        SettingsStore store(folder.filePath(input ? "input.conf" : "output.conf"));
        store.save(input ? SettingKeys::WaveInDeviceId : SettingKeys::WaveOutDeviceId, "1");
        AppState first;
        EnumerateWaveDevices(*servicesNamed({"Card A", "Card B"}, input), store, first);
        EXPECT_EQ(input ? first.WaveInDeviceId : first.WaveOutDeviceId, 1);

        AppState next;
        EnumerateWaveDevices(*servicesNamed({"Card B", "Card A"}, input), store, next);
        EXPECT_EQ(input ? next.WaveInDeviceId : next.WaveOutDeviceId, 0);
    }
}

} // namespace
