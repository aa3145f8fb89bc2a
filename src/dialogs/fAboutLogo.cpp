/*
 * Draws an SVG stretched over the whole widget and emits clicked() for a left-button release
 * inside it.
 */
#include "dialogs/fAboutLogo.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

AboutLogo::AboutLogo(const QString &picture, QWidget *parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(picture, this))
{
    setCursor(Qt::PointingHandCursor);
}

AboutLogo::~AboutLogo() = default;

bool AboutLogo::hasPicture() const
{
    return m_renderer->isValid();
}

void AboutLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_renderer->isValid()) {
        m_renderer->render(&painter, QRectF(rect()));
    }
}

void AboutLogo::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even with the pointer outside, hence
    // the bounds check.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}
