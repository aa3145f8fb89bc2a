/*
 * Installs a Qt message handler for the guard's lifetime that stores messages instead of passing
 * them on. A fatal message ends the process inside that handler, with a line built from the stored
 * remarks and the environment. Otherwise the destructor puts the earlier handler back and replays
 * the list through it in order. The saved handler and the list are file-wide, so two guards must
 * not overlap.
 */
#include "shell/NoDisplay.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct HeldMessage
{
    // Owned copies, because a QMessageLogContext carries bare pointers that need not outlive the
    // handler call.
    QtMsgType type;
    QString category;
    QString text;
    QString file;
    int line;
    QString function;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

QStringList platformRemarks()
{
    QStringList remarks;
    for (const HeldMessage &message : held) {
        if (message.category.startsWith(QLatin1String("qt.qpa"))) {
            remarks << message.text;
        }
    }
    return remarks;
}

void holdOrGiveUp(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        const QString line = noDisplayLine(platformRemarks(), qEnvironmentVariable("DISPLAY"),
                                           qEnvironmentVariable("WAYLAND_DISPLAY"));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        // _Exit runs no destructors or atexit handlers and need not flush streams, so the line is
        // pushed out first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    held.push_back({type, QString::fromUtf8(context.category), text,
                    QString::fromUtf8(context.file), context.line,
                    QString::fromUtf8(context.function)});
}

} // namespace

NoDisplayGuard::NoDisplayGuard()
{
    held.clear();
    previousHandler = qInstallMessageHandler(holdOrGiveUp);
}

NoDisplayGuard::~NoDisplayGuard()
{
    // Restored before the replay; otherwise each message would land in the list again.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &message : std::exchange(held, {})) {
        const QByteArray category = message.category.toUtf8();
        const QByteArray file = message.file.toUtf8();
        const QByteArray function = message.function.toUtf8();
        // Empty strings become null again, as an absent context field was. The byte arrays are
        // named locals so these pointers stay valid during the call.
        const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), message.line,
                                         function.isEmpty() ? nullptr : function.constData(),
                                         category.isEmpty() ? nullptr : category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

QString noDisplayLine(const QStringList &platformRemarks, const QString &display,
                      const QString &waylandDisplay)
{
    QString reason;
    // Two unset variables outrank any remark. With DISPLAY at ":5", the first remark is used
    // instead, trimmed.
    if (display.isEmpty() && waylandDisplay.isEmpty()) {
        reason = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    } else if (!platformRemarks.isEmpty()) {
        reason = platformRemarks.front().trimmed();
    } else {
        reason = QStringLiteral("the window system did not answer");
    }
    // One line, whatever the plugin's remark held.
    reason.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("tamrix: no display to show the window on (") + reason
        + QStringLiteral("); --help and --version work without one.");
}
