#pragma once

#include <QString>
#include <QWidget>

// Tells a screen reader of a message without taking the focus: a notification that shows each
// new message anew (screen readers speak a notification when it shows). It takes no space, no
// focus and no mouse events, and paints nothing.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    QString text() const { return m_text; }

public slots:
    // The message shown now says nothing again; an empty text says nothing, and lets the next
    // message be told even when it is the one before.
    void announce(const QString &text);

private:
    QString m_text;
};
