/*
 * Keeps a list of positions and the index of the one shown. Mouse, keyboard and screen reader all
 * end in click(), which steps the index through setValue() and then emits clicked(); the program
 * calls setValue() directly, which emits only valueChanged(). The index stays within the list,
 * which is never empty, and position() and painting depend on that.
 */
#include "controls/StepSwitch.h"

#include "controls/ControlAccessibility.h"
#include "controls/FocusRing.h"
#include "controls/SwitchKeys.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

StepSwitch::StepSwitch(std::vector<Position> positions, QWidget *parent)
    : QWidget(parent)
    , m_positions(std::move(positions))
{
    // One blank position stands in for an empty list: position() needs an entry to return, and
    // click() divides by the count.
    if (m_positions.empty()) {
        m_positions.push_back({});
    }
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    ControlAccessibility::install();
}

QSize StepSwitch::sizeHint() const
{
    return {16, 16};
}

void StepSwitch::setValue(int value)
{
    // Setting the present value again is ignored too, so it causes no repaint, announcement or
    // signal.
    if (value < 0 || value >= count() || value == m_value) {
        return;
    }
    // Must come before the announcement and the signal, since whoever they reach may read the
    // position back.
    m_value = value;
    update();
    // The name carries the position, so a screen reader is told of the new one.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    emit valueChanged(m_value);
}

void StepSwitch::click()
{
    if (!isEnabled()) {
        return;
    }
    // Wraps round: with three positions, 2 goes to (2 + 1) % 3 = 0. With a single one nothing
    // changes, yet clicked() is still emitted.
    setValue((m_value + 1) % count());
    emit clicked();
}

bool StepSwitch::event(QEvent *event)
{
    if (SwitchKeys::claimsSpace(event)) {
        return true;
    }
    return QWidget::event(event);
}

void StepSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Position &shown = position();
    const bool enabled = isEnabled();
    const QRect frame = rect();
    // Grayed as the window's other switches are: dark, its mark barely there.
    painter.fillRect(frame, enabled ? shown.fill : QColor(0x38, 0x38, 0x38));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setBold(true);
    // Five eighths of the height, so 10 pixels at the hinted 16, but never under 6.
    font.setPixelSize(std::max(6, frame.height() * 5 / 8));
    painter.setFont(font);
    painter.setPen(enabled ? shown.text : QColor(0x58, 0x58, 0x58));
    // The mark moves a pixel down and right while the button is held.
    painter.drawText(frame.translated(m_pressed ? 1 : 0, m_pressed ? 1 : 0), Qt::AlignCenter,
                     shown.mark);
    if (hasFocus()) {
        FocusRing::paint(painter, frame);
    }
}

void StepSwitch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void StepSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        // Cleared before click(), so that the mark is not left shifted while a handler runs.
        m_pressed = false;
        update();
        // Letting go outside the button calls the click off.
        if (rect().contains(event->position().toPoint())) {
            click();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

// A repeated Space from a held key goes to the base class and does not step the switch.
void StepSwitch::keyPressEvent(QKeyEvent *event)
{
    if (SwitchKeys::worksSwitch(event)) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StepSwitch::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void StepSwitch::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void StepSwitch::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Forgets a press under way, so that letting go later does not count as a click.
        m_pressed = false;
        update();
    }
    QWidget::changeEvent(event);
}
