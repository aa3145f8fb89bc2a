// The delay a calibration stores belongs to one device pair through one sound system at one
// rate: any other pair reads 0, whatever characters the device names hold.

#include "FakeWaveService.h"
#include "settings/CalibrationSettings.h"
#include "settings/SettingsStore.h"
#include "wave/virtual/VirtualWaveService.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sstream>

namespace {

class CalibrationStore : public testing::Test
{
protected:
    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("Tamrix.conf"));
    SettingsStore store {file};
};

CalibrationPair pair(const char *input, const char *output, const char *api, int rate,
                     int serverRate = 0)
{
    return {QString::fromUtf8(input), QString::fromUtf8(output), QString::fromUtf8(api), rate,
            serverRate};
}

} // namespace

TEST_F(CalibrationStore, EachPairKeepsItsOwnDelay)
{
    const CalibrationPair pairs[] = {
        pair("USB Audio (hw:1,0)", "USB Audio (hw:1,0)", "ALSA", 44100),
        pair("USB Audio (hw:1,0)", "USB Audio (hw:1,0)", "ALSA", 32000),
        pair("USB Audio (hw:1,0)", "USB Audio (hw:1,0)", "JACK Audio Connection Kit", 44100),
        pair("USB Audio (hw:1,0)", "USB Audio (hw:1,0)", "JACK Audio Connection Kit", 44100, 48000),
        pair("USB Audio (hw:1,0)", "USB Audio (hw:1,0)", "JACK Audio Connection Kit", 44100, 96000),
        pair("USB Audio (hw:1,0)", "HDA Intel: ALC3246 (hw:0,0)", "ALSA", 44100),
        pair("HDA Intel: ALC3246 (hw:0,0)", "USB Audio (hw:1,0)", "ALSA", 44100),
        // A "/" would open a subsection and an "_" could move a part's border: neither may make
        // two pairs meet.
        pair("front/left", "out", "ALSA", 44100),
        pair("front", "left/out", "ALSA", 44100),
        pair("a_b", "c", "ALSA", 44100),
        pair("a", "b_c", "ALSA", 44100),
        pair("Mikrofon, vorne = ü [1]", "Lautsprecher; hinten", "ALSA", 44100),
    };
    for (size_t i = 0; i < std::size(pairs); ++i) {
        EXPECT_EQ(CalibratedDelayFrames(store, pairs[i]), 0) << "pair " << i << " before";
        ASSERT_TRUE(saveCalibratedDelay(store, pairs[i], int(100 + i)));
    }
    SettingsStore reopened(file);
    for (size_t i = 0; i < std::size(pairs); ++i) {
        EXPECT_EQ(CalibratedDelayFrames(reopened, pairs[i]), int(100 + i)) << "pair " << i;
    }
}

TEST_F(CalibrationStore, AValueThatDoesNotReadAsANumberCountsAsNone)
{
    const CalibrationPair p = pair("in", "out", "ALSA", 44100);
    ASSERT_TRUE(saveCalibratedDelay(store, p, 512));
    QFile ini(file);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray text = ini.readAll();
    ini.close();
    ASSERT_TRUE(text.contains("=512"));
    text.replace("=512", "=five hundred");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
    ini.close();
    EXPECT_EQ(CalibratedDelayFrames(SettingsStore(file), p), 0);
}

// The devices of the moment, by their whole names: the mapper's id names the default device.
TEST_F(CalibrationStore, APairIsNamedByTheDevicesTheIdsChoose)
{
    std::ostringstream warnings;
    VirtualWaveService card(
        VirtualConfig::fromLookup([](const char *) { return nullptr; }, warnings));
    const CalibrationPair byId = calibrationPair(card, 0, 0, 22050);
    EXPECT_EQ(byId.inputDevice, QStringLiteral("Virtual Sound Card"));
    EXPECT_EQ(byId.outputDevice, QStringLiteral("Virtual Sound Card"));
    EXPECT_EQ(byId.hostApi, QStringLiteral("Virtual"));
    EXPECT_EQ(byId.rate, 22050);
    ASSERT_TRUE(saveCalibratedDelay(store, byId, 77));
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(card, -1, -1, 22050)), 77);
}

// A sound server converts a stream at another rate than its own on its way, with a delay of its
// own: what a calibration found while the server ran at 48000 Hz is not applied to a take while
// it runs at 44100 Hz, and back. At the server's own rate a pair keeps the key it always had.
TEST_F(CalibrationStore, ADelayHoldsOnlyAtTheRateTheServerRanAt)
{
    FakeWaveService server(1, 1);
    server.hostApi = "PipeWire";
    server.serverRate = 48000;
    ASSERT_TRUE(saveCalibratedDelay(store, calibrationPair(server, 0, 0, 44100), 700));
    server.serverRate = 44100;
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(server, 0, 0, 44100)), 0);
    ASSERT_TRUE(saveCalibratedDelay(store, pair("In 0", "Out 0", "PipeWire", 44100), 62));
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(server, 0, 0, 44100)), 62);
    server.serverRate = 48000;
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(server, 0, 0, 44100)), 700);
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(server, 0, 0, 48000)), 0);
    server.serverRate = 0; // a card, which opens at any rate
    EXPECT_EQ(CalibratedDelayFrames(store, calibrationPair(server, 0, 0, 44100)), 62);
}
