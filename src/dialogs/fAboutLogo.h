#pragma once

#include <QWidget>

class QSvgRenderer;

// One of the about box's two logo pictures: an SVG drawn to fill the widget, which reports a click
// of the left button released over it.
class AboutLogo : public QWidget
{
    Q_OBJECT

public:
    AboutLogo(const QString &picture, QWidget *parent = nullptr);
    ~AboutLogo() override;

    bool hasPicture() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSvgRenderer *m_renderer;
};
