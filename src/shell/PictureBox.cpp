/*
 * Draws SVG pictures in two ways: stretched over the whole widget at each paint, or rendered once
 * into a pixmap that is repeated across a panel. The pixmap is kept until the picture scale or the
 * screen's pixel ratio changes, and the next paint rebuilds it.
 */
#include "shell/PictureBox.h"

#include "util/OvGen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

PictureBox::PictureBox(const QString &svgPath, QWidget *parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(svgPath, this))
{
    setMouseTracking(true);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_renderer->render(&painter, QRectF(rect()));
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a left press and a left release inside the widget; dragging out before letting
    // go cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        emit clicked();
    }
}

TexturePanel::TexturePanel(const QString &svgPath, QWidget *parent)
    : QWidget(parent)
    , m_path(svgPath)
{
    // Qt no longer clears the background, so paintEvent must cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TexturePanel::setPictureScale(qreal scale)
{
    if (scale > 0 && scale != m_scale) {
        m_scale = scale;
        m_tile = QPixmap();
        update();
    }
}

const QPixmap &TexturePanel::tileFor(qreal devicePixelRatio)
{
    if (m_tile.isNull() || m_tile.devicePixelRatio() != devicePixelRatio) {
        QSvgRenderer renderer(m_path);
        const QSize size = (QSizeF(renderer.defaultSize()) * m_scale).toSize();
        // A 100x80 picture at scale 1.5 and pixel ratio 2 gives a 300x240 image, shown as 150x120.
        QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size * devicePixelRatio)));
        }
        // Set after painting, since the painter above works in raw pixels.
        image.setDevicePixelRatio(devicePixelRatio);
        m_tile = QPixmap::fromImage(image);
    }
    return m_tile;
}

void TexturePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x3A, 0x3B, 0x3E));
    OvGen::Tile(tileFor(devicePixelRatioF()), painter, size());
}
