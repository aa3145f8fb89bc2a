// The monitor settings of a recording are found again under any spelling of its path, and no
// other recording (not even one whose name differs only where the key's parts meet) shares them.

#include "settings/MonitorSettings.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The members are built in the order they are declared: file needs the folder's path and store
// needs file, so the order must stay. They are destroyed in reverse, the store before its folder.
class MonitorStore : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("songs/a_b")));
        // The underscores in these names sit where a key made of path parts could become
        // ambiguous.
        for (const char *name : {"songs/take.ovw", "songs/take_2.ovw", "songs/a_b/c.ovw"}) {
            QFile file(at(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The link gives the first recording a second path outside its directory.
        ASSERT_TRUE(QFile::link(at("songs/take.ovw"), at("linked.ovw")));
    }
    QString at(const char *name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("Tamrix.conf"));
    SettingsStore store {file};
};

TEST_F(MonitorStore, EachRecordingKeepsItsOwnUnderAnySpellingOfItsPath)
{
    const TrackMonitors take {2, 0, 1, 0, 0, 0, 0, 2};
    const TrackMonitors other {0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(storedTrackMonitors(store, at("songs/take.ovw")), TrackMonitors {});
    ASSERT_TRUE(saveTrackMonitors(store, at("songs/take.ovw"), take));
    ASSERT_TRUE(saveTrackMonitors(store, at("songs/a_b/c.ovw"), other));

    // A second store on the same file shows that the values were written to it and not just held
    // in memory.
    SettingsStore reopened(file);
    for (const char *spelling : {"songs/take.ovw", "songs/../songs/./take.ovw", "linked.ovw"}) {
        EXPECT_EQ(storedTrackMonitors(reopened, at(spelling)), take) << spelling;
    }
    const QString relative = QDir::current().relativeFilePath(at("songs/take.ovw"));
    EXPECT_EQ(storedTrackMonitors(reopened, relative), take);
    EXPECT_EQ(storedTrackMonitors(reopened, at("songs/a_b/c.ovw")), other);
    EXPECT_EQ(storedTrackMonitors(reopened, at("songs/take_2.ovw")), TrackMonitors {});
    // A recording that does not exist reads as all off, like one with nothing saved.
    EXPECT_EQ(storedTrackMonitors(reopened, at("songs/missing.ovw")), TrackMonitors {});
}

TEST_F(MonitorStore, TurningEveryMonitorOffIsKeptAndAStrangeValueIsOff)
{
    ASSERT_TRUE(saveTrackMonitors(store, at("songs/take.ovw"), {1, 1, 0, 0, 0, 0, 0, 0}));
    // Saving all zeros must replace the earlier entry; if it were skipped, the first two monitors
    // would come back on.
    ASSERT_TRUE(saveTrackMonitors(store, at("songs/take.ovw"), {}));
    EXPECT_EQ(storedTrackMonitors(store, at("songs/take.ovw")), TrackMonitors {});

    // A value edited by hand: what is no setting, or beyond the tracks, is off.
    QSettings raw(file, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Monitor"));
    for (const QString &key : raw.childKeys()) {
        // Each character stands for one track: 2 is kept, x, 9 and - become 0, 1 is kept, and the
        // three tracks past the end of the text are 0.
        raw.setValue(key, QStringLiteral("2x9-1"));
    }
    raw.endGroup();
    // The edit has to reach the file before the next store opens it.
    raw.sync();
    SettingsStore reopened(file);
    EXPECT_EQ(storedTrackMonitors(reopened, at("songs/take.ovw")),
              (TrackMonitors {2, 0, 0, 0, 1, 0, 0, 0}));
}

} // namespace
