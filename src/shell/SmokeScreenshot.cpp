#include "SmokeScreenshot.h"

#include "ZTwoWaySwitch.h"
#include "fMain.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace {

void clickSwitch(ZTwoWaySwitch *control)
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

} // namespace

void scheduleSmokeScreenshot(fMain *window, const QString &path)
{
    QPointer<fMain> target = window;
    QTimer::singleShot(800, window, [target, path] {
        // Taken while the playback below runs: the timer fires inside the run's event handling.
        QTimer::singleShot(1500, target, [target, path] {
            const bool saved = target->grab().save(path);
            clickSwitch(target->findChild<ZTwoWaySwitch *>(QStringLiteral("Stopp")));
            QTimer::singleShot(300, target, [target, saved] {
                target->close();
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
        clickSwitch(target->findChild<ZTwoWaySwitch *>(QStringLiteral("Play")));
    });
}
