#pragma once

#include <QColor>
#include <QRect>

class QPainter;

// The keyboard focus on the main window's dark controls: a bright amber ring with a black line
// inside it, so that it stands out on light and dark pictures alike, on and off.
namespace FocusRing {

constexpr int width = 2;
const QColor colour(0xFF, 0xC4, 0x00);
const QColor inner(Qt::black);

// Paints the ring just inside `frame`.
void paint(QPainter &painter, const QRect &frame);

} // namespace FocusRing
