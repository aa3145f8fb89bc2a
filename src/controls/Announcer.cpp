#include "controls/Announcer.h"

#include "controls/ControlAccessibility.h"

#include <QAccessible>

Announcer::Announcer(QWidget *parent)
    : QWidget(parent)
{
    ControlAccessibility::install();
    setObjectName(QStringLiteral("Announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void Announcer::announce(const QString &text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    if (text.isEmpty()) {
        return;
    }
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // Hidden and shown again, the notification reaches the screen reader as a new one.
    if (isVisible()) {
        hide();
        show();
    }
}
