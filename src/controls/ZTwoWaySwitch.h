#pragma once

#include "controls/ZImageList.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <optional>

// A small picture button that toggles between off and on, and can be shown grayed.
//
// Each state has a picture number in the image list the host hands over (0: no picture); without
// a picture a state shows as a fill, off and grayed in backColor, on and pressed in foreColor.
// While the primary button is held after a press on the enabled switch, the pressed picture
// follows the pointer in and out of the control; releasing inside (edges included) toggles the
// value and then emits clicked(), so a click handler sees the new value.
//
// The switch takes the keyboard focus by Tab (not by a click, so a click leaves the window's keys
// where they were), shows it with a focus ring, and toggles with Space as with a click. Screen
// readers see it as a toggle button (or a push button when momentary) and hear its changes.
//
// A disabled switch (QWidget::setEnabled) ignores clicks but keeps passing every mouse event on,
// so the host can explain a grayed button while the pointer rests on it. Mouse tracking is on.
//
// What is shown changes only when a state is drawn: on a value assignment, a toggle, a change of
// enabled state or of image list. Changing a picture number or a colour takes effect at the next
// of those, and a value with no look of its own (not 0, 1 or 2) leaves the previous look in place.
class ZTwoWaySwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int imageOn READ imageOn WRITE setImageOn)
    Q_PROPERTY(int imageOff READ imageOff WRITE setImageOff)
    Q_PROPERTY(int imageGrayed READ imageGrayed WRITE setImageGrayed)
    Q_PROPERTY(int imageDown READ imageDown WRITE setImageDown)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor grayColor READ grayColor WRITE setGrayColor)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool momentary READ isMomentary WRITE setMomentary)
    // How many times their natural size the pictures are drawn: a window that scales its layout
    // scales its switches' pictures with it.
    Q_PROPERTY(qreal pictureScale READ pictureScale WRITE setPictureScale)

public:
    enum State { Off = 0, On = 1, Grayed = 2 };
    Q_ENUM(State)
    enum BorderStyle { NoBorder = 0, FixedSingle = 1 };
    Q_ENUM(BorderStyle)

    explicit ZTwoWaySwitch(QWidget *parent = nullptr);

    int value() const { return m_value; }
    int imageOn() const { return m_imageOn; }
    int imageOff() const { return m_imageOff; }
    int imageGrayed() const { return m_imageGrayed; }
    int imageDown() const { return m_imageDown; }
    QColor backColor() const { return m_backColor; }
    QColor foreColor() const { return m_foreColor; }
    // Kept for the host's use; no drawing uses it.
    QColor grayColor() const { return m_grayColor; }
    BorderStyle borderStyle() const { return m_borderStyle; }
    // A momentary switch starts something (PLAY, STOP) rather than standing for a setting: screen
    // readers are told of a push button, pressed while on, in place of a toggle button.
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }
    // True from a primary-button press on the enabled switch until that button is released.
    bool isPressed() const { return m_pressed; }

    // The list is copied; without one every state shows as a fill.
    void setListImages(const ZImageList &list);
    void clearListImages();
    const std::optional<ZImageList> &listImages() const { return m_list; }

    // The client area: the widget inside its border. Mouse positions are reported in it.
    QRect clientRect() const { return contentsRect(); }

    QSize sizeHint() const override;

public slots:
    // What a click does, for the keyboard: an enabled switch toggles and emits clicked(); a
    // disabled one does nothing.
    void click();
    void setValue(int value);
    void setImageOn(int number) { m_imageOn = number; }
    void setImageOff(int number) { m_imageOff = number; }
    void setImageGrayed(int number) { m_imageGrayed = number; }
    void setImageDown(int number) { m_imageDown = number; }
    void setBackColor(const QColor &color) { m_backColor = color; }
    qreal pictureScale() const { return m_pictureScale; }
    void setPictureScale(qreal scale);
    void setForeColor(const QColor &color) { m_foreColor = color; }
    void setGrayColor(const QColor &color) { m_grayColor = color; }
    void setBorderStyle(BorderStyle style);

signals:
    void valueChanged(int value);
    void clicked();
    // Positions are in client coordinates.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF position);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the control shows: a picture of the list as it was when the look was drawn, or a fill.
    struct Look
    {
        ZImageList pictures;
        int picture = 0; // number in `pictures`; 0 for a fill
        QColor fill; // the whole client area, or what a smaller picture leaves uncovered
    };

    void drawState(int value);
    void drawPressed();
    void drawLook(int picture, const QColor &fill);
    bool isInside(QPointF position) const;
    QPointF clientPosition(const QMouseEvent *event) const;
    void toggle();

    int m_value = Off;
    int m_imageOn = 0;
    int m_imageOff = 0;
    int m_imageGrayed = 0;
    int m_imageDown = 0;
    QColor m_backColor {Qt::white};
    QColor m_foreColor {Qt::blue};
    QColor m_grayColor {0xC0, 0xC0, 0xC0};
    BorderStyle m_borderStyle = NoBorder;
    bool m_momentary = false;
    std::optional<ZImageList> m_list;
    bool m_pressed = false;
    Look m_look;
    qreal m_pictureScale = 1.0;
};
