/*
 * Turns mouse, keyboard and property changes into a stored look, m_look, and paints only from
 * that. drawState() and drawPressed() choose a picture number and a fill, drawLook() turns them
 * into m_look and schedules a repaint, and paintEvent() reads the result. Mouse, Space and click()
 * toggles all pass through toggle() and setValue(), so valueChanged() is emitted before clicked().
 * m_pressed links a press to its later moves and release.
 */
#include "controls/ZTwoWaySwitch.h"

#include "controls/ControlAccessibility.h"
#include "controls/FocusRing.h"
#include "controls/SwitchKeys.h"
#include "controls/ZFrame.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QSize fallbackSize(16, 16);
} // namespace

ZTwoWaySwitch::ZTwoWaySwitch(QWidget *parent)
    : QWidget(parent)
{
    // The host explains whatever control the pointer rests on, buttons held or not.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent() has to fill the area itself: the border
    // line plus the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    // Gives m_look its first real fill; until then its colour is an invalid QColor.
    drawState(m_value);
    ControlAccessibility::install();
}

QSize ZTwoWaySwitch::sizeHint() const
{
    // m_look.picture is either 0 or a number its own list copy holds, as naturalSize() requires. A
    // 24 by 24 picture inside a one-pixel border hints 26 by 26.
    const QSize picture
        = m_look.picture != 0 ? m_look.pictures.naturalSize(m_look.picture) : fallbackSize;
    return picture.grownBy(contentsMargins());
}

void ZTwoWaySwitch::setValue(int value)
{
    // Both comparisons need the old value, so they come before the assignment. The look is drawn
    // even for an equal value, which is how a changed picture number or colour gets picked up.
    const bool changed = value != m_value;
    const bool wasOn = m_value == On;
    m_value = value;
    drawState(m_value);
    // Only crossing the on boundary is announced: Off to Grayed emits valueChanged() but no
    // accessibility event. The flags name the states that changed, not their new values.
    if (wasOn != (m_value == On)) {
        QAccessible::State states;
        states.checked = true;
        states.pressed = true;
        QAccessibleStateChangeEvent event(this, states);
        QAccessible::updateAccessibility(&event);
    }
    if (changed) {
        emit valueChanged(m_value);
    }
}

void ZTwoWaySwitch::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    // The margin reserves exactly the line paintEvent() draws, and it moves clientRect() and
    // reported mouse positions with it.
    const int width = style == FixedSingle ? 1 : 0;
    setContentsMargins(width, width, width, width);
    update();
}

void ZTwoWaySwitch::setListImages(const ZImageList &list)
{
    // If the new list lacks the state's picture number, the old picture stays visible, because
    // m_look holds its own copy of the former list.
    m_list = list;
    drawState(m_value);
}

void ZTwoWaySwitch::clearListImages()
{
    m_list.reset();
    drawState(m_value);
}

void ZTwoWaySwitch::drawState(int value)
{
    switch (value) {
    case Off:
        drawLook(m_imageOff, m_backColor);
        break;
    case On:
        drawLook(m_imageOn, m_foreColor);
        break;
    case Grayed:
        drawLook(m_imageGrayed, m_backColor);
        break;
    default:
        break;
    }
}

void ZTwoWaySwitch::drawPressed()
{
    drawLook(m_imageDown, m_foreColor);
}

void ZTwoWaySwitch::drawLook(int picture, const QColor &fill)
{
    // With a list of two pictures, number 0 gives the plain fill, 2 gives the picture, and 3
    // changes nothing. Behind a picture lies backColor, not the fill passed in, so a small "on"
    // picture is not surrounded by foreColor.
    if (picture == 0 || !m_list) {
        m_look = {ZImageList(), 0, fill};
    } else if (m_list->contains(picture)) {
        m_look = {*m_list, picture, m_backColor};
    } else {
        // A picture the list does not hold: whatever is shown stays.
        return;
    }
    update();
}

void ZTwoWaySwitch::setPictureScale(qreal scale)
{
    // Zero, negative and NaN scales all fail the first test and leave the current scale alone.
    if (scale > 0 && scale != m_pictureScale) {
        m_pictureScale = scale;
        update();
    }
}

void ZTwoWaySwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_borderStyle == FixedSingle) {
        drawSingleBorder(painter, rect(), palette().color(QPalette::WindowText));
    }
    const QRect client = clientRect();
    // Set after the border is drawn, so that a picture larger than the client area cannot paint
    // over the line.
    painter.setClipRect(client);
    painter.fillRect(client, m_look.fill);
    if (m_look.picture != 0) {
        m_look.pictures.paint(m_look.picture, painter, client.topLeft(), m_pictureScale);
    }
    if (hasFocus()) {
        FocusRing::paint(painter, rect());
    }
}

QPointF ZTwoWaySwitch::clientPosition(const QMouseEvent *event) const
{
    // With a one-pixel border, the widget's corner (0, 0) is reported as (-1, -1).
    return event->position() - QPointF(clientRect().topLeft());
}

bool ZTwoWaySwitch::isInside(QPointF position) const
{
    const QRect client = clientRect();
    // Both edges count as inside: a client 16 wide accepts x from 0 to 16.0, while 16.5 is
    // outside.
    return position.x() >= 0 && position.y() >= 0 && position.x() <= client.width()
        && position.y() <= client.height();
}

bool ZTwoWaySwitch::event(QEvent *event)
{
    if (SwitchKeys::claimsSpace(event)) {
        return true;
    }
    // QWidget drops the mouse events of a disabled widget; a grayed switch still reports them.
    if (!isEnabled()) {
        // The handlers are called directly here, so each must test isEnabled() itself before
        // acting on a press.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void ZTwoWaySwitch::mousePressEvent(QMouseEvent *event)
{
    if (isEnabled() && event->button() == Qt::LeftButton) {
        m_pressed = true;
        drawPressed();
    }
    emit mousePressed(event->button(), event->modifiers(), clientPosition(event));
}

void ZTwoWaySwitch::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = clientPosition(event);
    // During a press on the enabled switch, moves only swap the look and are not reported through
    // mouseMoved().
    if (!isEnabled() || !m_pressed) {
        emit mouseMoved(event->buttons(), event->modifiers(), position);
        return;
    }
    if (isInside(position)) {
        drawPressed();
    } else {
        drawState(m_value);
    }
}

void ZTwoWaySwitch::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF position = clientPosition(event);
    // Releasing another button in the middle of a left-button press leaves m_pressed set, so the
    // press goes on.
    if (event->button() != Qt::LeftButton) {
        emit mouseReleased(event->button(), event->modifiers(), position);
        return;
    }
    // Only a press on the enabled switch toggles it, and every toggle reaches the host as a click:
    // a toggle the host never hears about would leave it acting on a stale state.
    const bool wasPressed = m_pressed;
    // Cleared before any signal, so handlers see isPressed() as false, and also when the switch
    // was disabled during the press.
    m_pressed = false;
    if (!isEnabled() || !wasPressed) {
        emit mouseReleased(event->button(), event->modifiers(), position);
        return;
    }
    // Dragging off the control cancels the press: the value's look comes back and no signal is
    // emitted.
    if (!isInside(position)) {
        drawState(m_value);
        return;
    }
    toggle();
    emit mouseReleased(event->button(), event->modifiers(), position);
    emit clicked();
}

void ZTwoWaySwitch::click()
{
    if (!isEnabled()) {
        return;
    }
    toggle();
    emit clicked();
}

void ZTwoWaySwitch::keyPressEvent(QKeyEvent *event)
{
    if (SwitchKeys::worksSwitch(event)) {
        click();
        return;
    }
    // The base class ignores the event, which lets keys the switch does not use travel on to the
    // parent.
    QWidget::keyPressEvent(event);
}

void ZTwoWaySwitch::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void ZTwoWaySwitch::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ZTwoWaySwitch::toggle()
{
    // A grayed switch that has been enabled turns on.
    setValue(m_value == On ? Off : On);
}

void ZTwoWaySwitch::changeEvent(QEvent *event)
{
    // Disabling during a press replaces the pressed look with the value's own; m_pressed stays set
    // until the release.
    if (event->type() == QEvent::EnabledChange) {
        drawState(m_value);
    }
    QWidget::changeEvent(event);
}
