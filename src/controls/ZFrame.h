#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

// The one-pixel line of the "fixed single" border style, drawn as four filled edges so that it
// stays one logical pixel wide and sharp at any device pixel ratio.
inline void drawSingleBorder(QPainter &painter, const QRect &outline, const QColor &color)
{
    painter.fillRect(QRect(outline.left(), outline.top(), outline.width(), 1), color);
    painter.fillRect(QRect(outline.left(), outline.bottom(), outline.width(), 1), color);
    painter.fillRect(QRect(outline.left(), outline.top(), 1, outline.height()), color);
    painter.fillRect(QRect(outline.right(), outline.top(), 1, outline.height()), color);
}
