// `tamrix FILE.ovw`: the program opens the recording named on its command line once the window
// is up, and refuses a missing or damaged one without closing the recording it reopened.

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
    // True when the named file must end up open; false when exactly one message must appear and
    // last.ovw must stay open.
    bool opens;
};

// Stands apart from WindowFixture because TamrixProgram brings its own host, settings and window;
// only the prompter and file browser are scripted.
class CommandLineOpenTest : public ::testing::TestWithParam<Argument>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Set before any SettingsStore is made, so the test's seed and the program's own store
        // both use this folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           folder.filePath(QStringLiteral("config")));
        ::setenv("TAMRIX_AUDIO", "virtual", 1);
        // The working directory belongs to the whole process, so it is kept here and put back for
        // the tests that follow.
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override
    {
        // Runs before the folder member is destroyed, so the process has left the directory by the
        // time it is removed.
        QDir::setCurrent(previousDirectory);
        ::unsetenv("TAMRIX_AUDIO");
    }

    // A failed assertion in here only leaves this helper; the calling test records the failure and
    // goes on.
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

TEST_P(CommandLineOpenTest, OpensTheNamedRecordingOrKeepsTheLastOne)
{
    const Argument &argument = GetParam();
    const QString last = folder.filePath(QStringLiteral("last.ovw"));
    // The program gets the bare "song.ovw" while this is the full path, so the later comparisons
    // also check that the name was resolved against the working directory.
    const QString named = folder.filePath(QString::fromLatin1(argument.argument));
    {
        SettingsStore seed;
        seed.save(SettingKeys::CurrentWavefile, last);
    }
    // Built before the files exist because makeRecording needs its host; the files only have to be
    // there by the time Main() runs.
    TamrixProgram program(*qApp,
                          {WaveService::create(), prompter, &browser, nullptr,
                           QString::fromLatin1(argument.argument)});
    makeRecording(program.host(), last, 2);
    if (argument.tracks > 0) {
        makeRecording(program.host(), named, argument.tracks);
    } else if (argument.tracks == 0) {
        // The QFile goes out of scope at the end of this branch, which flushes and closes it
        // before Main() reads it. With -1 neither branch runs and no file is made.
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
        // The last recording has 2 tracks and the named one 5, so the count tells them apart as
        // well as the path does.
        EXPECT_EQ(window->CurrentRecording()->NoOfTracks(), argument.tracks);
        EXPECT_EQ(stored, named);
        return;
    }
    // Fatal, since front() below needs a message to be there.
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
    // A refused file must not replace the stored name, or the next start would try to reopen it.
    EXPECT_EQ(stored, last);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineOpenTest,
                         ::testing::Values(Argument {"recording", "song.ovw", 5, true},
                                           Argument {"damaged", "broken.ovw", 0, false},
                                           Argument {"missing", "nothere.ovw", -1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
