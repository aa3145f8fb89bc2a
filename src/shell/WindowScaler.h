#pragma once

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// Scales a window whose controls are placed by hand, all alike: every control keeps the place it
// has at the design size, times the window's scale, so the layout stays as drawn at any size.
// Fonts set on a control grow with it, and controls with a `pictureScale` property draw their
// pictures at the scale. A window of another shape than the design's shows the design as large
// as fits, centred.
//
// Controls placed by a layout of their parent (the toolbar's buttons) are left to that layout;
// the owner sets what they show at the new scale when told by scaled().
class WindowScaler : public QObject
{
    Q_OBJECT

public:
    // `window` must be at its design size, every control built and placed.
    explicit WindowScaler(QWidget *window);

    QSize designSize() const { return m_design; }
    qreal scale() const { return m_scale; }

    // The scale at which the design fits `size`, and where it then starts.
    static qreal scaleFor(QSize design, QSize size);
    // Places every control for the window's present size.
    void apply();
    // The control's font is its owner's to size (it fits its text to the control's width).
    void leaveFont(QWidget *control);

signals:
    void scaled(qreal scale);

private:
    struct Placed
    {
        QPointer<QWidget> control;
        QRect place;
        QFont font;
        bool ownFont;
        bool fixedSize;
    };

    void note(QWidget *control);
    void place(const Placed &placed, QPoint offset) const;

    QWidget *m_window;
    QSize m_design;
    QFont m_windowFont;
    qreal m_scale = 1.0;
    std::vector<Placed> m_placed;
};
