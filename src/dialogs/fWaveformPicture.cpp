/*
 * A widget that paints a stored image over its background and a one-pixel cursor on top. Setting
 * an image repaints everything, while moving the cursor repaints two columns at most.
 */
#include "dialogs/fWaveformPicture.h"

#include <QPainter>

WaveformPicture::WaveformPicture(const QColor &background, QWidget *parent)
    : QWidget(parent)
    , m_background(background)
{
    // Qt then skips erasing the area first, which holds only as long as paintEvent fills the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage WaveformPicture::blankImage() const
{
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 an area of 100 by 50 gets 200 by 100 pixels.
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(m_background);
    return image;
}

void WaveformPicture::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void WaveformPicture::clear()
{
    setImage(blankImage());
}

void WaveformPicture::setCursorColumn(int x)
{
    if (x == m_cursor) {
        return;
    }
    if (m_cursor >= 0) {
        update(m_cursor, 0, 1, height());
    }
    m_cursor = x;
    if (m_cursor >= 0) {
        update(m_cursor, 0, 1, height());
    }
}

void WaveformPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!m_image.isNull()) {
        painter.drawImage(QPoint(0, 0), m_image);
    }
    if (m_cursor >= 0) {
        painter.fillRect(m_cursor, 0, 1, height(), cursorColour);
    }
}
