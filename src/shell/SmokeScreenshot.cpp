#include "shell/SmokeScreenshot.h"

#include "controls/ZTwoWaySwitch.h"
#include "dialogs/HelpViewer.h"
#include "dialogs/fWaveform.h"
#include "shell/fMain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

void clickWidget(QWidget *control)
{
    if (control == nullptr) {
        return;
    }
    const QPointF centre = QRectF(control->rect()).center();
    const QPointF global = control->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

// Lets the windows paint; the loop sleeps until the timer ends it.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QString besides(const QString &mainPicture, const char *name)
{
    return QFileInfo(mainPicture).absolutePath() + QStringLiteral("/screenshot-")
        + QLatin1String(name) + QStringLiteral(".png");
}

template<typename T> T *newestVisible(QWidget *parent)
{
    const QList<T *> found = parent->findChildren<T *>();
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        if ((*it)->isVisible()) {
            return *it;
        }
    }
    return nullptr;
}

// Opens a modal window with `open` (which returns when it closes), saving its picture once it has
// been up for a moment, then closing it. The sound card dialog refuses to close while it checks
// the devices, so the close is asked again until it goes.
bool grabModal(const QString &path, const std::function<void()> &open)
{
    bool saved = false;
    int seen = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || ++seen < 10) {
            return;
        }
        if (seen == 10) {
            saved = dialog->grab().save(path);
        }
        dialog->reject();
    });
    poll.start(100);
    open();
    return saved;
}

template<typename T> bool grabWindow(QWidget *main, const QString &path)
{
    settle(1000);
    T *window = newestVisible<T>(main);
    const bool saved = window != nullptr && window->grab().save(path);
    if (window != nullptr) {
        window->close();
    }
    return saved;
}

// The secondary windows one after another, each saved beside the main window's picture.
bool tourSecondaryWindows(fMain *main, const QString &mainPicture)
{
    auto trigger = [main](const char *key) {
        if (QAction *action = main->findChild<QAction *>(QLatin1String(key))) {
            action->trigger();
        }
    };
    bool saved = true;
    trigger("Waveform");
    saved &= grabWindow<fWaveform>(main, besides(mainPicture, "waveform"));
    saved &= grabModal(besides(mainPicture, "options"), [&] { trigger("Options"); });
    saved &= grabModal(besides(mainPicture, "soundcard"), [&] { trigger("Sound"); });
    saved &= grabModal(besides(mainPicture, "about"), [main] {
        for (const char *name : {"iCasetteLogo", "iCassetteAndLogo"}) {
            auto *logo = main->findChild<QWidget *>(QLatin1String(name));
            if (logo != nullptr && logo->isVisible()) {
                clickWidget(logo);
                return;
            }
        }
    });
    trigger("Help");
    saved &= grabWindow<HelpViewer>(main, besides(mainPicture, "help"));
    return saved;
}

} // namespace

void scheduleSmokeScreenshot(fMain *window, const QString &path)
{
    QPointer<fMain> target = window;
    QTimer::singleShot(800, window, [target, path] {
        // Taken while the playback below runs: the timer fires inside the run's event handling.
        QTimer::singleShot(1500, target, [target, path] {
            const bool saved = target->grab().save(path);
            clickWidget(target->findChild<ZTwoWaySwitch *>(QStringLiteral("Stopp")));
            QTimer::singleShot(300, target, [target, path, saved] {
                const bool all = tourSecondaryWindows(target, path) && saved;
                target->close();
                QCoreApplication::exit(all ? 0 : 1);
            });
        });
        clickWidget(target->findChild<ZTwoWaySwitch *>(QStringLiteral("Play")));
    });
}
