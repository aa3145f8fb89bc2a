#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// How the status line shows a message in its box. The message is shown whole where it can be:
// on one line at the line's own size, else wrapped, in a smaller size when it must. A file name
// too long for that is elided in the middle, keeping its start and its extension, and shown at
// the line's own size.
struct StatusLineText
{
    QString text;
    QFont font;
    bool shortened = false; // some of the message is elided
};

// before + fileName + after, laid out for a box of `box` pixels with word wrap, starting from
// `font`. fileName may be empty.
StatusLineText fitStatusLine(const QString &before, const QString &fileName, const QString &after,
                             const QFont &font, const QSize &box);

// Whether `text` in `font`, wrapped at word boundaries, lies inside `box`.
bool fitsStatusBox(const QString &text, const QFont &font, const QSize &box);
