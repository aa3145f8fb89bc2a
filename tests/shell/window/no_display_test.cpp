// The real program started where there is no display at all, or one that does not answer: what
// needs no window still works, and the window's absence is said in one line.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Start
{
    const char *name;
    QStringList arguments;
    QString display; // empty: DISPLAY unset
    int exitCode;
    const char *outputStart; // what standard output begins with; "": nothing is written there
    bool oneLineOnError; // standard error holds exactly one line naming the missing display
};

class NoDisplay : public testing::TestWithParam<Start>
{
};

TEST_P(NoDisplay, AnswersWithoutAWindowOrSaysWhyNotInOneLine)
{
    const Start &start = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    if (!start.display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), start.display);
    }
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("TAMRIX_AUDIO"), QStringLiteral("virtual"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAMRIX_PROGRAM), start.arguments);
    ASSERT_TRUE(program.waitForFinished(30000));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), start.exitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (*start.outputStart == '\0') {
        EXPECT_EQ(out, QString());
    } else {
        EXPECT_TRUE(out.startsWith(QLatin1String(start.outputStart))) << out.toStdString();
    }
    if (start.oneLineOnError) {
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("tamrix: no display to show the window on (")))
            << err.toStdString();
    } else {
        EXPECT_EQ(err, QString());
    }
    // Nothing of the start was done: no settings were seeded.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("config/Tamrix/Tamrix.conf"))));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoDisplay,
    testing::Values(
        Start {"Help", {QStringLiteral("--help")}, {}, 0, "Usage: ", false},
        Start {"Version", {QStringLiteral("--version")}, {}, 0, "Tamrix " TAMRIX_VERSION, false},
        // The window system's options are left to it, and need no display to be accepted.
        Start {"VersionWithAPlatformOption",
               {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")},
               {},
               0,
               "Tamrix " TAMRIX_VERSION,
               false},
        Start {"Window", {}, {}, 1, "", true},
        Start {"WindowWithAFile", {QStringLiteral("song.ovw")}, {}, 1, "", true},
        // A display is named but nothing answers there.
        Start {"SilentDisplay", {}, QStringLiteral(":97"), 1, "", true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
