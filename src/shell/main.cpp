#include "engine/PosixFile.h"
#include "shell/Prompter.h"
#include "shell/SmokeScreenshot.h"
#include "shell/TamrixProgram.h"
#include "shell/fMain.h"
#include "wave/WaveService.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QApplication::setApplicationName(QStringLiteral("Tamrix"));
    QApplication::setApplicationVersion(QStringLiteral(TAMRIX_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral("tamrix"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app-icon.svg")));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The program ends when the main window unloads, not when the splash or the device-check
    // window closes before it exists.
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompter prompter;
    TamrixProgram program(app, {WaveService::create(), prompter});
    if (!program.Main()) {
        return 0;
    }
    const QString smoke = qEnvironmentVariable("TAMRIX_SMOKE_SCREENSHOT");
    if (!smoke.isEmpty()) {
        scheduleSmokeScreenshot(program.mainWindow(), smoke);
    }
    return app.exec();
}
