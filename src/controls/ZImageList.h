#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

#include <memory>

class QPainter;
class QPixmap;
class QPoint;
class QString;
class QSvgRenderer;

// An ordered collection of pictures, numbered from 1, that a window hands to its switches. Each
// picture has a natural size in logical pixels and is drawn at that size; pictures given as SVG, or
// as an icon with pixmaps for several device pixel ratios, stay crisp on high-density screens.
//
// The list is a cheap-to-copy value; a switch keeps its own copy, so several switches can share the
// pictures of one list.
class ZImageList
{
public:
    // Natural size: the pixmap's size divided by its device pixel ratio.
    void append(const QPixmap &pixmap);
    // The icon picks, or renders, the pixmap for the painter's device pixel ratio.
    void append(const QIcon &icon, QSize naturalSize);
    // An SVG file or resource (":/..."), drawn at the size the document declares. Returns false,
    // adding nothing, when the file cannot be read as SVG.
    bool appendSvg(const QString &path);

    int count() const { return static_cast<int>(m_pictures.size()); }
    bool contains(int number) const { return number >= 1 && number <= count(); }

    // Picture `number` (from 1) at its natural size with its top-left corner at `topLeft`.
    // Precondition: contains(number).
    void paint(int number, QPainter &painter, QPoint topLeft) const;
    // The same picture `scale` times its natural size, drawn afresh at that size (an SVG stays
    // crisp at any scale).
    void paint(int number, QPainter &painter, QPoint topLeft, qreal scale) const;
    QSize naturalSize(int number) const;

private:
    struct Picture
    {
        QIcon icon; // a bitmap picture, or
        std::shared_ptr<QSvgRenderer> svg; // a vector one, rendered at the painter's resolution
        QSize size;
    };
    QList<Picture> m_pictures;
};
