#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

// A small button that steps through a few named positions: a click, or Space while it has the
// focus, moves it to the next one (after the last, back to the first) and then emits clicked().
// Each position shows a short mark on a fill of its own; screen readers hear the control's name
// with the word of its position, and hear each change.
//
// It takes the focus by Tab and shows it with the focus ring, as the picture switches do. A
// disabled switch ignores clicks and keys. Values the program sets (setValue) are not clicks.
class StepSwitch : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    struct Position
    {
        QString mark; // shown on the button: a letter or two
        QString word; // what a screen reader says of it
        QColor fill;
        QColor text;
    };

    // Positions 0 to n - 1, in the order a click steps through them.
    explicit StepSwitch(std::vector<Position> positions, QWidget *parent = nullptr);

    int value() const { return m_value; }
    // A value outside the positions is ignored.
    void setValue(int value);
    int count() const { return static_cast<int>(m_positions.size()); }
    const Position &position() const { return m_positions[static_cast<size_t>(m_value)]; }

    QSize sizeHint() const override;

public slots:
    // What a click does, for the keyboard: an enabled switch steps on and emits clicked().
    void click();

signals:
    void valueChanged(int value);
    void clicked();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::vector<Position> m_positions;
    int m_value = 0;
    bool m_pressed = false;
};
