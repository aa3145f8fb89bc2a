#include "controls/ZImageList.h"

#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

void ZImageList::append(const QPixmap &pixmap)
{
    m_pictures.append({QIcon(pixmap), nullptr, pixmap.deviceIndependentSize().toSize()});
}

void ZImageList::append(const QIcon &icon, QSize naturalSize)
{
    m_pictures.append({icon, nullptr, naturalSize});
}

bool ZImageList::appendSvg(const QString &path)
{
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid()) {
        return false;
    }
    const QSize size = renderer->defaultSize();
    m_pictures.append({QIcon(), std::move(renderer), size});
    return true;
}

void ZImageList::paint(int number, QPainter &painter, QPoint topLeft) const
{
    paint(number, painter, topLeft, 1.0);
}

void ZImageList::paint(int number, QPainter &painter, QPoint topLeft, qreal scale) const
{
    const Picture &picture = m_pictures.at(number - 1);
    const QRect area(topLeft, (QSizeF(picture.size) * scale).toSize());
    if (picture.svg) {
        picture.svg->render(&painter, area);
        return;
    }
    // The painter's device transform, not its device, tells how many device pixels a logical
    // pixel covers: it holds for a screen's ratio and for a widget rendered into an image alike.
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = std::max(1.0, std::hypot(toDevice.m11(), toDevice.m12()));
    painter.drawPixmap(area, picture.icon.pixmap(area.size(), ratio));
}

QSize ZImageList::naturalSize(int number) const
{
    return m_pictures.at(number - 1).size;
}
