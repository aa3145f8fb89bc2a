#include "controls/ZBarMeter.h"

#include "controls/ControlAccessibility.h"
#include "controls/ZFrame.h"
#include "util/Rounding.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The logarithmic scale counts in steps of this many units.
constexpr double logUnit = 2000.0;
const QColor disabledColor(0xC0, 0xC0, 0xC0);

int rounded(double x)
{
    return static_cast<int>(roundHalfEvenInteger(x));
}
} // namespace

ZBarMeter::ZBarMeter(QWidget *parent)
    : QWidget(parent)
    , m_foreColor(palette().color(QPalette::ButtonText))
{
    // The host explains whatever control the pointer rests on.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(holdTime);
    connect(&m_holdTimer, &QTimer::timeout, this, &ZBarMeter::releaseHold);
    ControlAccessibility::install();
}

QColor ZBarMeter::surfaceColor() const
{
    return isEnabled() ? m_backColor : disabledColor;
}

QColor ZBarMeter::barColor(int position) const
{
    const auto bar = m_lit.find(barTop(position));
    return bar == m_lit.end() ? QColor() : bar->second;
}

int ZBarMeter::getLog(int x) const
{
    if (x <= 0) {
        return 0;
    }
    return static_cast<int>(std::floor(std::log(x) * m_logFactor));
}

int ZBarMeter::levelOf(int v) const
{
    return m_logScale ? getLog(rounded(v / logUnit)) : v;
}

void ZBarMeter::setValue(int value)
{
    m_value = std::max(value, 0);
    if (m_value > m_max) {
        m_value = m_max;
    }
    display(m_value);
}

void ZBarMeter::setBackColor(const QColor &color)
{
    m_backColor = color;
    redrawFromZero();
}

void ZBarMeter::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    const int width = style == FixedSingle ? 1 : 0;
    setContentsMargins(width, width, width, width);
    // The client area changed size, as after a resize.
    doResize();
    display(m_value);
}

void ZBarMeter::doResize()
{
    const double width = clientRect().width();
    const double height = clientRect().height();
    m_barWidth = std::max(1, rounded(width * 0.8 - 1));
    m_barLeft = rounded(width / 2 - width * 0.8 / 2);
    // Without bars the figures that depend on their number keep their previous values.
    if (m_noOfBars >= 1) {
        const double perBar = height / m_noOfBars;
        m_barPitch = rounded(perBar);
        m_barHeight = std::max(1, rounded(perBar * 0.5 - 1));
        if (rounded(perBar - perBar * 0.5) < 1) {
            // No room for a gap of one pixel: the bar gives it up.
            m_barHeight = std::max(1, m_barHeight - 1);
        }
        // A meter with fewer units than bars still moves one bar per unit; a quotient of 0
        // would leave every value change undividable.
        m_unitsPerBar = m_logScale ? 1 : std::max(1, m_max / m_noOfBars);
        // Below 2000 units the logarithm of max / 2000 is zero or negative and gives no usable
        // factor; the previous one stays.
        if (m_max > logUnit) {
            m_logFactor = rounded(m_noOfBars / std::log(m_max / logUnit));
        }
    } else if (m_logScale) {
        m_unitsPerBar = 1;
    }
    m_shownLevel = 0;
    m_topBar = 0;
    m_heldBar = 0;
    m_heldValue = 0;
    m_lit.clear();
    update();
}

void ZBarMeter::display(int v)
{
    if (m_unitsPerBar < 1) {
        return; // no geometry yet: the first resize shows the value
    }
    // Out-of-range values would only paint past the ends of the column (and, on a meter too
    // small to space its bars apart, loop over one spot for as many units as they exceed it).
    const int level = std::max(0, levelOf(std::clamp(v, 0, std::max(m_max, 0))));
    if (level > m_shownLevel) {
        rise(level, m_logScale ? getLog(rounded(m_redLine / logUnit)) : m_redLine);
    } else if (level < m_shownLevel) {
        fall(level);
    }
    hold();
}

// The bar the column tops out at now becomes the held one when it is as high or higher, which
// restarts the hold time. It is lit already, inside what the rise repainted.
void ZBarMeter::hold()
{
    if (m_topBar < m_heldBar) {
        return;
    }
    m_heldValue = m_topBar > m_heldBar ? m_value : std::max(m_heldValue, m_value);
    m_heldBar = m_topBar;
    const auto lit = m_lit.find(barTop(m_heldBar));
    m_heldColour = lit == m_lit.end() ? m_foreColor : lit->second;
    if (m_heldBar > 0) {
        m_holdTimer.start();
    }
}

void ZBarMeter::releaseHold()
{
    m_holdTimer.stop();
    const QRect before = heldBarRect();
    m_heldBar = 0;
    m_heldValue = 0;
    hold();
    update(before);
}

void ZBarMeter::clear()
{
    setValue(0);
    releaseHold();
}

// In widget coordinates; empty when no bar is held.
QRect ZBarMeter::heldBarRect() const
{
    return m_heldBar < 1 ? QRect() : barRect(barTop(m_heldBar)).translated(clientRect().topLeft());
}

void ZBarMeter::setClipped(bool clipped)
{
    if (clipped == m_clipped) {
        return;
    }
    m_clipped = clipped;
    update();
    QAccessibleEvent told(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&told);
    emit clippedChanged(clipped);
}

void ZBarMeter::rise(int level, int red)
{
    const int bars = (level - m_shownLevel) / m_unitsPerBar;
    if (bars == 0) {
        return; // small changes accumulate against the shown level
    }
    QRect dirty;
    int top = barTop(m_shownLevel / m_unitsPerBar);
    int count = m_shownLevel;
    for (int i = 0; i <= bars; ++i) {
        count += m_unitsPerBar;
        fillBar(top, count > red ? m_redlineColour : m_foreColor, dirty);
        if (top < 0) {
            break;
        }
        top -= m_barPitch;
    }
    m_topBar = std::min(m_shownLevel / m_unitsPerBar + bars, m_noOfBars);
    m_shownLevel = level;
    update(dirty.translated(clientRect().topLeft()) & clientRect());
}

void ZBarMeter::fall(int level)
{
    const int bars = (m_shownLevel - level) / m_unitsPerBar;
    if (bars == 0) {
        return;
    }
    QRect dirty;
    int top = barTop(m_shownLevel / m_unitsPerBar);
    for (int i = 0; i <= bars; ++i) {
        fillBar(top, QColor(), dirty);
        if (top > clientRect().height()) {
            break;
        }
        top += m_barPitch;
    }
    m_topBar = std::max(m_shownLevel / m_unitsPerBar - bars - 1, 0);
    m_shownLevel = level;
    update(dirty.translated(clientRect().topLeft()) & clientRect());
}

void ZBarMeter::fillBar(int top, const QColor &color, QRect &dirty)
{
    if (color.isValid()) {
        m_lit[top] = color;
    } else {
        m_lit.erase(top);
    }
    dirty |= barRect(top);
}

void ZBarMeter::redrawFromZero()
{
    m_shownLevel = 0;
    m_topBar = 0;
    m_lit.clear();
    update();
    display(m_value);
}

void ZBarMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_borderStyle == FixedSingle) {
        drawSingleBorder(painter, rect(), palette().color(QPalette::WindowText));
    }
    const QRect client = clientRect();
    painter.setClipRect(client);
    painter.fillRect(client, surfaceColor());
    painter.translate(client.topLeft());
    for (const auto &[top, color] : m_lit) {
        painter.fillRect(barRect(top), color);
    }
    if (m_heldBar >= 1 && !m_lit.contains(barTop(m_heldBar))) {
        painter.fillRect(barRect(barTop(m_heldBar)), m_heldColour);
    }
    if (m_clipped) {
        painter.setClipping(false);
        painter.resetTransform();
        const QRect frame = rect();
        painter.setPen(QPen(m_redlineColour, 2));
        painter.drawRect(frame.adjusted(1, 1, -1, -1));
    }
}

void ZBarMeter::resizeEvent(QResizeEvent *)
{
    doResize();
    display(m_value);
}

void ZBarMeter::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        redrawFromZero();
        releaseHold();
    }
    QWidget::changeEvent(event);
}

void ZBarMeter::mousePressEvent(QMouseEvent *event)
{
    // The clip indicator is kept until the user has seen it: a click puts it out.
    if (event->button() == Qt::LeftButton) {
        setClipped(false);
    }
    emit mousePressed(event->button(), event->modifiers(),
                      event->position() - QPointF(clientRect().topLeft()));
}

void ZBarMeter::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->buttons(), event->modifiers(),
                    event->position() - QPointF(clientRect().topLeft()));
}

void ZBarMeter::mouseReleaseEvent(QMouseEvent *event)
{
    emit mouseReleased(event->button(), event->modifiers(),
                       event->position() - QPointF(clientRect().topLeft()));
}
