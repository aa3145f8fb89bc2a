#pragma once

// Whether a control shows all of its text in the room it was given, with the font it has.

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

inline bool showsWholeText(const QLabel &label)
{
    if (label.wordWrap()) {
        return label.heightForWidth(label.width()) <= label.height();
    }
    return label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width();
}

inline bool showsWholeText(const QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room
        = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    return button.fontMetrics().horizontalAdvance(button.text()) <= room.width();
}
