#pragma once

#include <QWidget>

class QSvgRenderer;

// A picture of the window (the cassettes, the logo) drawn from an SVG resource at the widget's
// size, crisp at any pixel density. A click inside emits clicked().
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    PictureBox(const QString &svgPath, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSvgRenderer *m_renderer;
    bool m_pressed = false;
};

// A panel covered with copies of a texture picture, as the position and help panels are.
class TexturePanel : public QWidget
{
    Q_OBJECT
    // The texture grows with a window that scales its layout, as the pictures on it do.
    Q_PROPERTY(qreal pictureScale READ pictureScale WRITE setPictureScale)

public:
    TexturePanel(const QString &svgPath, QWidget *parent = nullptr);

    qreal pictureScale() const { return m_scale; }
    void setPictureScale(qreal scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QPixmap &tileFor(qreal devicePixelRatio);

    QString m_path;
    QPixmap m_tile;
    qreal m_scale = 1.0;
};
