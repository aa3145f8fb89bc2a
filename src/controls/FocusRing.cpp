/*
 * Draws nested one-pixel outlines, the coloured ones outermost and the inner one last, and gives
 * the painter back as it was.
 */
#include "controls/FocusRing.h"

#include <QPainter>

namespace FocusRing {

void paint(QPainter &painter, const QRect &frame)
{
    painter.save();
    // A clip left by the caller could cut the ring off.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    for (int line = 0; line < width; ++line) {
        painter.setPen(QPen(colour, 1));
        // An outline covers one pixel more than its rectangle's size, hence the extra -1: in a 16
        // by 16 frame the lines cover pixels 0 to 15, then 1 to 14, and the inner one 2 to 13.
        painter.drawRect(frame.adjusted(line, line, -1 - line, -1 - line));
    }
    painter.setPen(QPen(inner, 1));
    painter.drawRect(frame.adjusted(width, width, -1 - width, -1 - width));
    painter.restore();
}

} // namespace FocusRing
