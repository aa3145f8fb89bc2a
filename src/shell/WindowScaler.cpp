/*
 * Records the geometry and font of the hand-placed controls once, at construction, and later
 * derives each new layout from those records and the window's present size. Repeated resizing
 * therefore piles up no rounding error, but controls created afterwards are not followed. The
 * scaled signal goes out last, once the controls are in place.
 */
#include "shell/WindowScaler.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Both edges are scaled and rounded, so controls that touched at the design size still touch and
// none that were apart come to overlap.
QRect scaledPlace(const QRect &place, qreal scale, QPoint offset)
{
    const auto at = [scale](int coordinate) { return int(std::lround(coordinate * scale)); };
    // At scale 1.5, a control at 3 with width 5 spans 5 to 12, and its neighbour at 8 starts at
    // 12; rounding the width alone would give 8 and overlap it.
    const int left = at(place.left());
    const int top = at(place.top());
    return {left + offset.x(), top + offset.y(), at(place.left() + place.width()) - left,
            at(place.top() + place.height()) - top};
}

QFont scaledFont(QFont font, qreal scale)
{
    // A font sized in points reports a pixel size of -1.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * scale))));
    } else {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    return font;
}

bool placedByLayout(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    return parent != nullptr && parent->layout() != nullptr;
}

} // namespace

WindowScaler::WindowScaler(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_design(window->size())
    , m_windowFont(window->font())
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        note(control);
    }
}

qreal WindowScaler::scaleFor(QSize design, QSize size)
{
    if (design.isEmpty()) {
        return 1.0;
    }
    // A 640x480 design in 1280x720 gives min(2, 1.5) = 1.5; below the design size the scale stays
    // 1.
    return std::max(
        1.0,
        std::min(qreal(size.width()) / design.width(), qreal(size.height()) / design.height()));
}

void WindowScaler::leaveFont(QWidget *control)
{
    for (Placed &placed : m_placed) {
        if (placed.control == control) {
            placed.ownFont = false;
        }
    }
}

void WindowScaler::note(QWidget *control)
{
    if (control->isWindow() || placedByLayout(control)) {
        return;
    }
    m_placed.push_back({control, control->geometry(), control->font(),
                        control->testAttribute(Qt::WA_SetFont),
                        control->minimumSize() == control->maximumSize()});
}

void WindowScaler::apply()
{
    const qreal scale = scaleFor(m_design, m_window->size());
    const QPoint offset(int(std::lround((m_window->width() - m_design.width() * scale) / 2)),
                        int(std::lround((m_window->height() - m_design.height() * scale) / 2)));
    m_scale = scale;
    m_window->setFont(scaledFont(m_windowFont, scale));
    for (const Placed &placed : m_placed) {
        if (placed.control) {
            // Child coordinates are relative to the parent, so only direct children take the
            // centring offset; deeper ones move with their parent.
            place(placed, placed.control->parentWidget() == m_window ? offset : QPoint());
        }
    }
    emit scaled(scale);
}

void WindowScaler::place(const Placed &placed, QPoint offset) const
{
    QWidget *control = placed.control;
    const QRect target = scaledPlace(placed.place, m_scale, offset);
    // The old fixed size would otherwise clamp the new geometry.
    if (placed.fixedSize) {
        control->setFixedSize(target.size());
    }
    control->setGeometry(target);
    if (placed.ownFont) {
        control->setFont(scaledFont(placed.font, m_scale));
    }
    if (control->metaObject()->indexOfProperty("pictureScale") >= 0) {
        control->setProperty("pictureScale", m_scale);
    }
}
