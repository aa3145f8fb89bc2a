#include "shell/ShellAccessibility.h"

#include "controls/ControlAccessibility.h"
#include "shell/PictureBox.h"
#include "shell/TrackColumn.h"
#include "shell/TrackStrip.h"
#include "shell/fMain.h"

#include <QAccessibleWidget>
#include <QLabel>

#include <mutex>

namespace {

constexpr char readoutProperty[] = "readoutName";

class ReadoutAccessible : public QAccessibleWidget
{
public:
    explicit ReadoutAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name) {
            return QAccessibleWidget::text(t);
        }
        const QString name = widget()->property(readoutProperty).toString();
        const QString shown = static_cast<QLabel *>(widget())->text();
        return shown.isEmpty() ? name : name + QLatin1Char(' ') + shown;
    }
};

QAccessibleInterface *interfaceFor(const QString &, QObject *object)
{
    // A plain widget as a window is a frame to a screen reader, not a filler.
    if (auto *window = qobject_cast<fMain *>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    if (qobject_cast<TexturePanel *>(object) != nullptr
        || qobject_cast<TrackStrip *>(object) != nullptr
        || qobject_cast<TrackColumn *>(object) != nullptr) {
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    }
    if (auto *picture = qobject_cast<PictureBox *>(object)) {
        // The cassette holds the counter and the progress bar; the logos are pictures only.
        const bool holdsControls = !picture->findChildren<QWidget *>().isEmpty();
        return new QAccessibleWidget(picture,
                                     holdsControls ? QAccessible::Grouping : QAccessible::Graphic);
    }
    auto *label = qobject_cast<QLabel *>(object);
    if (label != nullptr && label->property(readoutProperty).isValid()) {
        return new ReadoutAccessible(label);
    }
    return nullptr;
}

} // namespace

namespace ShellAccessibility {

void install()
{
    // Before any control is made: an interface made by Qt's own factory is kept for good.
    ControlAccessibility::install();
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(interfaceFor); });
}

void nameReadout(QLabel *label, const QString &name)
{
    install();
    label->setProperty(readoutProperty, name);
}

} // namespace ShellAccessibility
