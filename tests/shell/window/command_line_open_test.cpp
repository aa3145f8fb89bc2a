// `tamrix FILE.ovw`: the program opens the recording named on its command line once the window
// is up, and refuses a missing or damaged one without closing the recording it reopened. The
// named recording is opened as every other: the window holds its writer's lock, and what a
// killed writer left in its journal is finished first.

#include "CliRunner.h"
#include "EngineTestSupport.h"
#include "JournalTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "engine/OvWaveMultitrack.h"
#include "shell/TamrixProgram.h"
#include "wave/WaveService.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

using namespace shelltest;

struct Argument
{
    const char *name;
    // How the command line names the file, relative to the test's folder.
    const char *argument;
    // What the file holds: a recording of this many tracks, 0 for garbage, -1 for no file.
    int tracks;
    bool opens;
};

class CommandLineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           folder.filePath(QStringLiteral("config")));
        ::setenv("TAMRIX_AUDIO", "virtual", 1);
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(previousDirectory);
        ::unsetenv("TAMRIX_AUDIO");
    }

    void makeRecording(EngineHost &host, const QString &path, int tracks)
    {
        OvWaveMultitrack engine(host);
        engine.setRecordingFileName(path.toStdString());
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(22050);
        ASSERT_TRUE(engine.CreateFile());
    }

    QTemporaryDir folder;
    QString previousDirectory;
    ScriptedPrompter prompter;
    ScriptedFileBrowser browser;
};

class CommandLineOpenTest : public CommandLineFixture,
                            public ::testing::WithParamInterface<Argument>
{
};

TEST_P(CommandLineOpenTest, OpensTheNamedRecordingOrKeepsTheLastOne)
{
    const Argument &argument = GetParam();
    const QString last = folder.filePath(QStringLiteral("last.ovw"));
    const QString named = folder.filePath(QString::fromLatin1(argument.argument));
    {
        SettingsStore seed;
        seed.save(SettingKeys::CurrentWavefile, last);
    }
    TamrixProgram program(*qApp,
                          {WaveService::create(), prompter, &browser, nullptr,
                           QString::fromLatin1(argument.argument)});
    makeRecording(program.host(), last, 2);
    if (argument.tracks > 0) {
        makeRecording(program.host(), named, argument.tracks);
    } else if (argument.tracks == 0) {
        QFile garbage(named);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4000, 'x'));
    }

    ASSERT_TRUE(program.Main());
    fMain *window = program.mainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->CurrentRecording(), nullptr);
    const QString open = QString::fromStdString(window->CurrentRecording()->RecordingFileName());
    const QString stored = program.settings().get(SettingKeys::CurrentWavefile, QString());
    if (argument.opens) {
        EXPECT_TRUE(prompter.messages.empty());
        EXPECT_EQ(open, named);
        EXPECT_EQ(window->CurrentRecording()->NoOfTracks(), argument.tracks);
        EXPECT_EQ(stored, named);
        return;
    }
    ASSERT_EQ(prompter.messages.size(), 1u);
    if (argument.tracks < 0) {
        EXPECT_EQ(prompter.messages.front(), fMain::missingRecordingMessage(named));
        EXPECT_FALSE(QFile::exists(named)) << "a mistyped name leaves no file behind";
    } else {
        EXPECT_TRUE(prompter.messages.front().startsWith(
            QStringLiteral("Error reading ovwavefile (") + named + QStringLiteral(")")))
            << prompter.messages.front().toStdString();
    }
    EXPECT_EQ(open, last);
    EXPECT_EQ(stored, last);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineOpenTest,
                         ::testing::Values(Argument {"recording", "song.ovw", 5, true},
                                           Argument {"theLastOneItself", "last.ovw", 2, true},
                                           Argument {"damaged", "broken.ovw", 0, false},
                                           Argument {"missing", "nothere.ovw", -1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// tamrix-cli killed in an overdub of b.ovw, then `tamrix b.ovw` with last.ovw as the last
// recording.
TEST_F(CommandLineFixture, TheNamedRecordingIsLockedAndItsCutOffTakeCanBeUndone)
{
    clitest::Cli cli;
    const QString last = QString::fromStdString(cli.path("last.ovw"));
    const std::string named = cli.path("b.ovw");
    {
        SettingsStore seed;
        seed.save(SettingKeys::CurrentWavefile, last);
    }
    TamrixProgram program(
        *qApp, {WaveService::create(), prompter, &browser, nullptr, QString::fromStdString(named)});
    makeRecording(program.host(), last, 2);
    runtest::writeRecording(named, 22050, runtest::randomSamples(4, 3000));
    const std::vector<uint8_t> before = readAll(named);
    overdubByHand(named, false);
    const std::vector<uint8_t> cutOff = readAll(named);

    ASSERT_TRUE(program.Main());
    ASSERT_EQ(prompter.messages,
              std::vector<QString> {
                  QStringLiteral("The overdub of tracks 3–4 was cut off; what it recorded is "
                                 "kept, and it can be undone.")});
    const clitest::Result refused = cli.run({"set", named, "--track", "1", "--volume", "10"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(named + " is open for writing in "), std::string::npos)
        << refused.err;
    EXPECT_EQ(readAll(named), cutOff);
    const clitest::Result allowed
        = cli.run({"set", last.toStdString(), "--track", "1", "--volume", "10"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;

    program.mainWindow()->findChild<QAction *>(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(readAll(named), before);
    EXPECT_EQ(prompter.messages.size(), 1U) << prompter.messages.back().toStdString();
}

} // namespace
