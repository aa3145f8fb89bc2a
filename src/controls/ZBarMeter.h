#pragma once

#include <QColor>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <map>

// A vertical level meter: a column of equal horizontal bars lit from the bottom up.
//
// Values map to levels linearly (one bar per max / noOfBars units) or logarithmically (one level
// per bar, level = floor(ln(round(value / 2000)) * logFactor)). Bars whose running count passes the
// red line take redlineColour, the others foreColor.
//
// The meter is updated many times a second, so a new value never repaints the whole column: only
// the bars between the shown level and the new one are painted or cleared, and a change smaller
// than one bar's worth of units is not shown at all. Both directions paint the bar of the shown
// level itself, so rising to level P leaves bars 1 to P lit and falling to P leaves 1 to P - 1.
//
// Bar k (1 at the bottom) has its top at clientHeight - k * barPitch; position 0 lies just below
// the visible area. The geometry, and the factor of the logarithmic mapping, follow max, noOfBars
// and logScale at the next resize (or doResize()), which redraws the column from zero.
//
// Peak hold: the highest level of the last holdTime stays lit as a single bar above the column,
// so a short peak can be read after it has passed. Clip: once told that the sound clipped, the
// meter is framed in the red-line colour until the user clicks it.
class ZBarMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int max READ max WRITE setMax)
    Q_PROPERTY(int noOfBars READ noOfBars WRITE setNoOfBars)
    Q_PROPERTY(int redLine READ redLine WRITE setRedLine)
    Q_PROPERTY(QColor redlineColour READ redlineColour WRITE setRedlineColour)
    Q_PROPERTY(bool logScale READ logScale WRITE setLogScale)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool clipped READ isClipped WRITE setClipped NOTIFY clippedChanged)

public:
    enum BorderStyle { NoBorder = 0, FixedSingle = 1 };
    Q_ENUM(BorderStyle)

    // How long a peak stays held after the level has fallen from it.
    static constexpr std::chrono::milliseconds holdTime {1500};

    explicit ZBarMeter(QWidget *parent = nullptr);

    int value() const { return m_value; }
    int max() const { return m_max; }
    int noOfBars() const { return m_noOfBars; }
    int redLine() const { return m_redLine; }
    QColor redlineColour() const { return m_redlineColour; }
    bool logScale() const { return m_logScale; }
    QColor backColor() const { return m_backColor; }
    QColor foreColor() const { return m_foreColor; }
    BorderStyle borderStyle() const { return m_borderStyle; }

    // The background actually shown: backColor while enabled, light grey while disabled.
    QColor surfaceColor() const;
    // The client area: the widget inside its border; bar coordinates are relative to it.
    QRect clientRect() const { return contentsRect(); }

    // The geometry of the last resize, in logical pixels, and the state of the display.
    int logFactor() const { return m_logFactor; }
    int barLeft() const { return m_barLeft; }
    int barWidth() const { return m_barWidth; }
    int barHeight() const { return m_barHeight; }
    int barPitch() const { return m_barPitch; }
    int unitsPerBar() const { return m_unitsPerBar; }
    int shownLevel() const { return m_shownLevel; }
    // The rectangle, in client coordinates, of the bar whose top edge is at `top`.
    QRect barRect(int top) const { return {m_barLeft, top, m_barWidth, m_barHeight}; }
    // The top edge of bar `position` (0 just below the visible area).
    int barTop(int position) const { return clientRect().height() - position * m_barPitch; }
    // The colour a bar is painted in, or an invalid colour when it is not lit.
    QColor barColor(int position) const;

    // The highest bar lit within the hold time (0: none), shown lit while the column is lower.
    int heldBar() const { return m_heldBar; }
    // The highest value shown within the hold time (0: none).
    int heldValue() const { return m_heldValue; }
    // The bar the column is lit up to now (0: none).
    int topBar() const { return m_topBar; }
    bool isClipped() const { return m_clipped; }

    // The logarithmic level of x: 0 for x <= 0, else floor(ln(x) * logFactor).
    int getLog(int x) const;

public slots:
    // Clamps to 0..max and shows the new value.
    void setValue(int value);
    void setMax(int max) { m_max = max; }
    void setNoOfBars(int bars) { m_noOfBars = bars; }
    void setRedLine(int redLine) { m_redLine = redLine; }
    void setRedlineColour(const QColor &color) { m_redlineColour = color; }
    void setLogScale(bool logScale) { m_logScale = logScale; }
    void setBackColor(const QColor &color);
    // Bars already lit keep their colour.
    void setForeColor(const QColor &color) { m_foreColor = color; }
    void setBorderStyle(BorderStyle style);

    // Shows the current value again (paints only what differs from the shown level).
    void refresh() { display(m_value); }
    // Shows v (taken as 0..max): paints or clears the bars between the shown level and v's level.
    void display(int v);
    // Recomputes the geometry for the current size and properties, and clears the column.
    void doResize();
    // The held bar falls to the top of the column as shown now (when the hold time runs out).
    void releaseHold();
    // Shows 0 and holds nothing: the sound has stopped rather than fallen silent, so there is no
    // peak left to read. The clip indicator stays.
    void clear();
    void setClipped(bool clipped);

signals:
    void clippedChanged(bool clipped);
    // Positions are in client coordinates.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPointF position);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int levelOf(int v) const;
    void fillBar(int top, const QColor &color, QRect &dirty);
    void rise(int level, int red);
    void fall(int level);
    void redrawFromZero();
    void hold();
    QRect heldBarRect() const;

    int m_value = 0;
    int m_max = 100;
    int m_noOfBars = 32;
    int m_redLine = 80;
    QColor m_redlineColour {Qt::red};
    bool m_logScale = false;
    QColor m_backColor {0xC0, 0xC0, 0xC0};
    QColor m_foreColor;
    BorderStyle m_borderStyle = NoBorder;

    int m_logFactor = 2;
    int m_barLeft = 0;
    int m_barWidth = 0;
    int m_barHeight = 0;
    int m_barPitch = 0;
    int m_unitsPerBar = 0;
    int m_shownLevel = 0;
    // The lit bars by the y of their top edge, in client coordinates: the column as painted.
    std::map<int, QColor> m_lit;
    int m_topBar = 0;
    int m_heldBar = 0;
    int m_heldValue = 0;
    QColor m_heldColour;
    QTimer m_holdTimer;
    bool m_clipped = false;
};
