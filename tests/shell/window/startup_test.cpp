// The startup sequence on the virtual sound card set up as each machine would have it: no device,
// output or input only, half duplex, everything working.

#include "ShellTestSupport.h"
#include "dialogs/fStartup.h"
#include "engine/format/RecordingLock.h"
#include "settings/SettingsValidation.h"
#include "shell/TamrixProgram.h"
#include "wave/WaveService.h"

#include <QApplication>
#include <QLabel>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using namespace shelltest;

struct Machine
{
    const char *name;
    std::map<std::string, std::string> environment;
    std::vector<QString> messages;
    bool input, output, fullDuplex;
    // Stored before the start, beside what every machine has.
    std::vector<std::pair<SettingKey, const char *>> stored = {};
};

std::vector<Machine> machines()
{
    const QString noDuplex = TamrixProgram::noFullDuplexMessage();
    return {
        {"none",
         {{"TAMRIX_AUDIO", "none"}},
         // The program's own words, then the way out for a machine without sound hardware.
         {QStringLiteral("Tamrix is unable to detect any available wave devices (e.g. sound "
                         "card). Loading will not continue.\n\nTo try Tamrix without sound "
                         "hardware, start it with TAMRIX_AUDIO=virtual.")},
         false,
         false,
         false},
        {"output only",
         {{"TAMRIX_AUDIO", "virtual"}, {"TAMRIX_VIRTUAL_DEVICES", "out"}},
         {TamrixProgram::inputFailureMessage(), noDuplex},
         false,
         true,
         false},
        {"input only",
         {{"TAMRIX_AUDIO", "virtual"}, {"TAMRIX_VIRTUAL_DEVICES", "in"}},
         {TamrixProgram::outputFailureMessage(), noDuplex},
         true,
         false,
         false},
        {"half duplex",
         {{"TAMRIX_AUDIO", "virtual"}, {"TAMRIX_VIRTUAL_DUPLEX", "half"}},
         {noDuplex},
         true,
         true,
         false},
        {"full duplex", {{"TAMRIX_AUDIO", "virtual"}}, {}, true, true, true},
        // The window's load speaks while the splash is still up.
        {"invalid setting",
         {{"TAMRIX_AUDIO", "virtual"}},
         {QLatin1String(InvalidSettingMessage)},
         true,
         true,
         true,
         {{SettingKeys::Initialise, "Yes"}, {SettingKeys::TimeSlice, "99"}}},
    };
}

class StartupTest : public ::testing::TestWithParam<Machine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Qt applies a new path only to QSettings objects made later, so this comes before the
        // test body creates its store. It keeps the test away from the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           folder.filePath(QStringLiteral("config")));
        // The splash text checked in the test, " Version 1.1.103", is built from this value.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.103"));
        // Clears what the calling shell may have set. A leftover TAMRIX_VIRTUAL_DUPLEX=half, for
        // instance, would turn the full duplex row into the half duplex one.
        for (const char *name :
             {"TAMRIX_AUDIO", "TAMRIX_VIRTUAL_DEVICES", "TAMRIX_VIRTUAL_DUPLEX"}) {
            ::unsetenv(name);
        }
        for (const auto &[name, value] : GetParam().environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so whatever this row set would otherwise
        // reach the tests that follow.
        for (const auto &[name, value] : GetParam().environment) {
            ::unsetenv(name.c_str());
        }
    }

    QTemporaryDir folder;
    // Members of the fixture, so they outlive the program object, which is a local of the test
    // body and is handed both.
    ScriptedPrompter prompter;
    ScriptedFileBrowser browser;
};

TEST_P(StartupTest, ReportsWhatTheDevicesCannotDoAndShowsTheWindowUnlessThereAreNone)
{
    const Machine &machine = GetParam();
    {
        // The last recording, so the window shows what REC and PLAY may do; a device id that is
        // no longer there, which the startup resets without a word.
        SettingsStore seed;
        seed.save(SettingKeys::CurrentWavefile, folder.filePath(QStringLiteral("last.ovw")));
        seed.save(SettingKeys::WaveInDeviceId, QStringLiteral("3"));
        for (const auto &[key, value] : machine.stored) {
            seed.save(key, QLatin1String(value));
        }
    }
    // The splash stays above every window, so it must be out of the way of every message; it
    // is still there, with its version, to come back after.
    std::vector<QString> splashVersions;
    int splashesInTheWay = 0;
    prompter.onMessage = [&](const QString &) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *splash = qobject_cast<fStartup *>(top)) {
                splashVersions.push_back(splash->lVersion()->text());
                splashesInTheWay += splash->isVisible() ? 1 : 0;
            }
        }
    };

    QApplication &app = *qApp;
    TamrixProgram program(app, {WaveService::create(), prompter, &browser});
    const bool shown = program.Main();

    EXPECT_EQ(prompter.messages, machine.messages);
    EXPECT_EQ(splashVersions,
              std::vector<QString>(machine.messages.size(), QStringLiteral(" Version 1.1.103")));
    EXPECT_EQ(splashesInTheWay, 0);
    // The store is seeded whatever the devices.
    EXPECT_EQ(program.settings().get(SettingKeys::Initialise, QString()), QStringLiteral("Yes"));
    EXPECT_EQ(program.state().InputOK, machine.input);
    EXPECT_EQ(program.state().OutputOK, machine.output);
    EXPECT_EQ(program.state().FullDuplex, machine.fullDuplex);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && qobject_cast<fStartup *>(top)) << "the splash is gone";
    }

    const bool anyDevice = machine.input || machine.output;
    EXPECT_EQ(shown, anyDevice);
    if (!anyDevice) {
        EXPECT_EQ(program.mainWindow(), nullptr);
        return;
    }
    EXPECT_EQ(program.settings().get(SettingKeys::WaveInDeviceId, QString()), QStringLiteral("-1"));
    fMain *window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->CurrentRecording(), nullptr);
    auto *rec = window->findChild<ZTwoWaySwitch *>(QStringLiteral("RecordSelect"));
    auto *play = window->findChild<ZTwoWaySwitch *>(QStringLiteral("Play"));
    EXPECT_EQ(rec->isEnabled(), machine.input);
    EXPECT_EQ(play->isEnabled(), machine.output);
    EXPECT_EQ(rec->value(), machine.input ? ZTwoWaySwitch::Off : ZTwoWaySwitch::Grayed);
}

// The first start of all, on a store nothing has written yet: what it seeds is what the window
// shows and does, and the file browser starts among the recordings.
TEST(FirstStart, ShowsWhatItStoresAndLooksInTheRecordingsFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       folder.filePath(QStringLiteral("config")));
    ::setenv("TAMRIX_AUDIO", "virtual", 1);
    ScriptedPrompter prompter;
    ScriptedFileBrowser browser;
    TamrixProgram program(*qApp, {WaveService::create(), prompter, &browser});
    ASSERT_TRUE(program.Main());
    ::unsetenv("TAMRIX_AUDIO");

    const QString recordings = QDir::cleanPath(program.directories().recordings);
    EXPECT_EQ(program.settings().get(SettingKeys::Directory, QString()), recordings);
    EXPECT_NE(recordings, QDir::cleanPath(program.directories().program));
    fMain *window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    for (const char *name : {"DelayedRecording", "SafeRecord", "PlaybackMeters"}) {
        EXPECT_EQ(window->findChild<ZTwoWaySwitch *>(QLatin1String(name))->value(),
                  ZTwoWaySwitch::On)
            << name;
    }
    EXPECT_TRUE(prompter.messages.empty());
}

// The last recording is held by another writer: the window's load says so while the splash is
// still up, and the splash must not hide that either.
TEST(StartupMessages, ALockedLastRecordingIsToldAboveTheSplash)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       folder.filePath(QStringLiteral("config")));
    const QString path = folder.filePath(QStringLiteral("held.ovw"));
    {
        SettingsStore seed;
        seed.save(SettingKeys::Initialise, QStringLiteral("Yes"));
        seed.save(SettingKeys::CurrentWavefile, path);
    }
    ::setenv("TAMRIX_AUDIO", "virtual", 1);
    ScriptedPrompter prompter;
    ScriptedFileBrowser browser;
    {
        // The first start makes the recording anew, as it has gone.
        TamrixProgram first(*qApp, {WaveService::create(), prompter, &browser});
        ASSERT_TRUE(first.Main());
        ASSERT_NE(first.mainWindow()->CurrentRecording(), nullptr);
    }
    std::string refusal;
    const auto held = RecordingLock::take(path.toStdString(), refusal);
    ASSERT_NE(held, nullptr) << refusal;
    bool splashInTheWay = false;
    prompter.onMessage = [&](const QString &) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            splashInTheWay = splashInTheWay || (qobject_cast<fStartup *>(top) && top->isVisible());
        }
    };
    TamrixProgram second(*qApp, {WaveService::create(), prompter, &browser});
    ASSERT_TRUE(second.Main());
    ::unsetenv("TAMRIX_AUDIO");

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("open for writing")))
        << prompter.messages[0].toStdString();
    EXPECT_FALSE(splashInTheWay);
}

INSTANTIATE_TEST_SUITE_P(Machines, StartupTest, ::testing::ValuesIn(machines()),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "output only" becomes "output_only".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
