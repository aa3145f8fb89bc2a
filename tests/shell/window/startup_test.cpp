// The startup sequence on the virtual sound card set up as each machine would have it: no device,
// output or input only, half duplex, everything working.

#include "ShellTestSupport.h"
#include "dialogs/fStartup.h"
#include "shell/TamrixProgram.h"
#include "wave/WaveService.h"

#include <QApplication>
#include <QLabel>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

using namespace shelltest;

// One row of the parameter table: the environment that shapes the virtual card, and what the
// startup is expected to report and allow on it.
struct Machine
{
    const char *name;
    std::map<std::string, std::string> environment;
    // Compared whole and in order with what the prompter was given; an empty list means the
    // startup must say nothing.
    std::vector<QString> messages;
    bool input, output, fullDuplex;
};

std::vector<Machine> machines()
{
    // Expected in three rows. Full duplex needs both directions, so a machine lacking one gets the
    // message about that direction first and this one second.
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
        // No file is written under this name. The window is still expected to have a current
        // recording further down.
        seed.save(SettingKeys::CurrentWavefile, folder.filePath(QStringLiteral("last.ovw")));
        seed.save(SettingKeys::WaveInDeviceId, QStringLiteral("3"));
    }
    std::vector<QString> splashVersions;
    // Runs while a message is being put to the user, which is the moment when the splash should
    // still be on screen. Each visible splash adds one entry.
    prompter.onMessage = [&](const QString &) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *splash = qobject_cast<fStartup *>(top); splash && splash->isVisible()) {
                splashVersions.push_back(splash->lVersion()->text());
            }
        }
    };

    QApplication &app = *qApp;
    TamrixProgram program(app, {WaveService::create(), prompter, &browser});
    // Main() returns whether the main window was shown; the messages have been answered by then.
    const bool shown = program.Main();

    EXPECT_EQ(prompter.messages, machine.messages);
    // One splash text per message: two for the output only machine, one for half duplex and none
    // for full duplex. A missing entry means that a message came up without the splash.
    EXPECT_EQ(splashVersions,
              std::vector<QString>(machine.messages.size(), QStringLiteral(" Version 1.1.103")));
    // The store is seeded whatever the devices.
    EXPECT_EQ(program.settings().get(SettingKeys::Initialise, QString()), QStringLiteral("Yes"));
    EXPECT_EQ(program.state().InputOK, machine.input);
    EXPECT_EQ(program.state().OutputOK, machine.output);
    EXPECT_EQ(program.state().FullDuplex, machine.fullDuplex);
    // Passes whether the splash was hidden or deleted, since a deleted widget is no longer in the
    // list.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && qobject_cast<fStartup *>(top)) << "the splash is gone";
    }

    // False for the "none" row alone; half duplex still has both directions.
    const bool anyDevice = machine.input || machine.output;
    EXPECT_EQ(shown, anyDevice);
    if (!anyDevice) {
        EXPECT_EQ(program.mainWindow(), nullptr);
        // The remaining checks need a window, so this row ends here, before the device id is
        // looked at.
        return;
    }
    // The seeded id 3 must be back to -1, also on the machine that has no input at all.
    EXPECT_EQ(program.settings().get(SettingKeys::WaveInDeviceId, QString()), QStringLiteral("-1"));
    fMain *window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_NE(window->CurrentRecording(), nullptr);
    auto *rec = window->findChild<ZTwoWaySwitch *>(QStringLiteral("RecordSelect"));
    auto *play = window->findChild<ZTwoWaySwitch *>(QStringLiteral("Play"));
    EXPECT_EQ(rec->isEnabled(), machine.input);
    EXPECT_EQ(play->isEnabled(), machine.output);
    // Being disabled is not enough for REC: without an input the switch must also take its Grayed
    // value, while with one it starts at Off.
    EXPECT_EQ(rec->value(), machine.input ? ZTwoWaySwitch::Off : ZTwoWaySwitch::Grayed);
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
