#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A picture area that keeps its drawing: the owner draws into an image of the area's size, and
// every paint of the area shows that image, so an expose or a covering window loses nothing. A
// cursor drawn over the image moves without the image being drawn again.
class WaveformPicture : public QWidget
{
    Q_OBJECT

public:
    static inline const QColor cursorColour {0xFF, 0xFF, 0x00};

    WaveformPicture(const QColor &background, QWidget *parent = nullptr);

    // An image of the area's size in device pixels, filled with the background and ready to be
    // drawn on in logical coordinates.
    QImage blankImage() const;
    // Shows `image` from now on.
    void setImage(const QImage &image);
    // Shows the bare background.
    void clear();

    // A vertical line at column x over the drawing, or none for -1; only the columns it leaves
    // and reaches are repainted.
    void setCursorColumn(int x);
    int cursorColumn() const { return m_cursor; }

    const QImage &image() const { return m_image; }
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QImage m_image;
    int m_cursor = -1;
};
