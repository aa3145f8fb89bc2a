#include "engine/format/PosixFile.h"
#include "shell/NoDisplay.h"
#include "shell/Prompter.h"
#include "shell/SmokeScreenshot.h"
#include "shell/TamrixProgram.h"
#include "shell/fMain.h"
#include "wave/WaveService.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tamrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAMRIX_VERSION_TEXT));
}

// The window system's own options are read by QApplication later; here they are only let
// through, written with one dash as Qt's own are.
void letWindowSystemOptionsThrough(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                             "geometry", "qwindowgeometry", "title", "qwindowtitle", "qwindowicon",
                             "style", "stylesheet", "name", "session"}) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option {QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The recording named on the command line, or empty. Ends the program on --help, --version, an
// unknown option or more than one file, as a desktop only ever passes one. It reads the command
// line before any window system is reached, so that --help and --version need no display.
QString recordingArgument(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Multitrack sound recorder"));
    parser.addHelpOption();
    parser.addVersionOption();
    letWindowSystemOptionsThrough(parser);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("A recording (.ovw) to open."),
                                 QStringLiteral("[file]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "tamrix: one recording at most, not %lld\n",
                     static_cast<long long>(files.size()));
        std::exit(1);
    }
    return files.isEmpty() ? QString() : files.front();
}

} // namespace

int main(int argc, char **argv)
{
    ignoreFileSizeSignal();
    setApplicationNames();
    QString recording = recordingArgument(argc, argv);

    std::unique_ptr<QApplication> application;
    {
        const NoDisplayGuard noDisplay;
        application = std::make_unique<QApplication>(argc, argv);
    }
    QApplication &app = *application;
    QApplication::setDesktopFileName(QStringLiteral("tamrix"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app-icon.svg")));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The program ends when the main window unloads, not when the splash or the device-check
    // window closes before it exists.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompter prompter;
    TamrixProgram program(
        app, {WaveService::create(), prompter, nullptr, nullptr, std::move(recording)});
    if (!program.Main()) {
        return 0;
    }
    const QString smoke = qEnvironmentVariable("TAMRIX_SMOKE_SCREENSHOT");
    if (!smoke.isEmpty()) {
        scheduleSmokeScreenshot(program.mainWindow(), smoke);
    }
    return app.exec();
}
