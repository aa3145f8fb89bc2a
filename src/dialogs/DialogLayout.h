#pragma once

#include "util/ApplicationTitle.h"
#include "util/Twips.h"

#include <QLatin1String>
#include <QSize>
#include <QString>
#include <QWidget>

// What every dialog's layout is made of: positions and sizes designed in twips, object names the
// tests and the accessibility tree find controls by, and the caption that starts with the
// program's name.

inline QString applicationTitle()
{
    return QString::fromLatin1(ApplicationTitle);
}

// " - Options" after the program's name.
inline QString dialogTitle(const QString &what)
{
    return applicationTitle() + what;
}

// A size designed in twips, in pixels on the screen of `context`.
inline QSize twipsSize(double width, double height, const QWidget *context)
{
    return {twipsToPixels(width, context), twipsToPixels(height, context)};
}

// Places a widget by its design position in twips.
inline void place(QWidget *widget, double left, double top, double width, double height)
{
    widget->setGeometry(twipsToPixels(left, widget), twipsToPixels(top, widget),
                        twipsToPixels(width, widget), twipsToPixels(height, widget));
}

template<typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
