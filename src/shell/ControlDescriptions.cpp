/*
 * Walks all child widgets of a window and fills in their accessible names and descriptions from
 * object names, tool tips and the instant help table.
 */
#include "shell/ControlDescriptions.h"

#include "shell/InstantHelpTexts.h"

#include <QRegularExpression>
#include <QWidget>

void describeControls(QWidget *window)
{
    // "chRecord_3" splits into the kind "chRecord" and the track "3"; a name without a numeric
    // ending is its own kind.
    static const QRegularExpression indexed(QStringLiteral("^(.+)_(\\d+)$"));
    for (QWidget *control : window->findChildren<QWidget *>()) {
        const QString name = control->objectName();
        // Names starting with "qt_" are those Qt gives to the inner parts of its own widgets.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        const QRegularExpressionMatch match = indexed.match(name);
        const QString kind = match.hasMatch() ? match.captured(1) : name;
        // A name set elsewhere is kept, whereas the description below is replaced whenever a help
        // text exists.
        if (control->accessibleName().isEmpty()) {
            const QString base = control->toolTip().isEmpty() ? kind : control->toolTip();
            control->setAccessibleName(
                match.hasMatch() ? base + QStringLiteral(", track ") + match.captured(2) : base);
        }
        const QString help = InstantHelpTexts::forControl(kind);
        if (!help.isEmpty()) {
            control->setAccessibleDescription(help);
        }
    }
}
