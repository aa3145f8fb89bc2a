/*
 * Turns ready-made geometry and column spans into lines and text on a painter. paintStrips sets
 * the pen and hands the tracks one by one to paintTrack, which draws with whatever pen is set.
 * paintRuler draws its ticks first, then passes the major times from left to right to a
 * LabelPrinter, which remembers the space already taken. Both public functions save the painter
 * and restore it, so the caller's pen and render hints survive.
 */
#include "dialogs/fWaveformPainting.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <algorithm>
#include <vector>

namespace WaveformPainting {

namespace {

void paintTrack(QPainter &painter, const WaveformGeometry::Strips &strips,
                const WaveformColumns &columns, int track, int width)
{
    const int centre = strips.centreY[static_cast<size_t>(track - 1)];
    auto y = [&](int16_t sample) { return WaveformGeometry::sampleY(sample, strips, centre); };
    // There can be fewer columns than pixels when the stretch is shorter than the area is wide;
    // the rest stays empty. Column 0 is read below, so a count of zero has to leave here.
    const int count = std::min(columns.columns(), width);
    if (count < 1) {
        return;
    }
    // Two lines a column is the upper bound: the joining line and the range.
    std::vector<QLine> lines;
    lines.reserve(static_cast<size_t>(count) * 2);
    // Starting at column 0's own first sample gives its joining line no length, so nothing is
    // drawn in from outside the stretch.
    QPoint pen(0, y(columns.span(track, 0).first));
    for (int x = 0; x < count; ++x) {
        const ColumnSpan &span = columns.span(track, x);
        lines.emplace_back(pen, QPoint(x, y(span.first)));
        // A flat column needs no range line, as the joining line already ends at its level.
        if (span.min != span.max) {
            lines.emplace_back(x, y(span.min), x, y(span.max));
        }
        // The next column joins on at the last sample, not at the lowest or highest, so the line
        // follows the order of the sound.
        pen = QPoint(x, y(span.last));
    }
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

// One-pixel lines through the raster engine's direct path; a plain 1-pixel pen would be
// outlined as a shape first, which costs several times as much on a wide window.
QPen linePen(const QColor &colour)
{
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    return pen;
}

// Places labels along one row and drops those that would collide. The metrics are taken from the
// painter's font once, so that font must not change while the printer is in use.
class LabelPrinter
{
public:
    LabelPrinter(QPainter &painter, int top)
        : m_painter(painter)
        , m_metrics(painter.font())
        , m_top(top)
    {
    }

    // The first label to claim a space keeps it. A label 30 pixels wide at x 10 covers 10 to 39
    // and is stored as reaching 40, so one starting at 40 is dropped and one at 41 is printed.
    void print(int x, const QString &text, const QColor &colour)
    {
        const QRect box(x, m_top, m_metrics.horizontalAdvance(text), m_metrics.height());
        for (const QRect &taken : m_printed) {
            if (taken.intersects(box)) {
                return;
            }
        }
        m_painter.setPen(colour);
        m_painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        // A pixel of air between neighbouring labels.
        m_printed.push_back(box.adjusted(0, 0, 1, 0));
    }

private:
    QPainter &m_painter;
    QFontMetrics m_metrics;
    int m_top;
    std::vector<QRect> m_printed;
};

void paintTicks(QPainter &painter, const std::vector<WaveformGeometry::Tick> &ticks, int length)
{
    painter.setPen(linePen(tick));
    for (const WaveformGeometry::Tick &t : ticks) {
        painter.drawLine(t.x, 0, t.x, length);
    }
}

} // namespace

void paintStrips(QPainter &painter, const WaveformGeometry::Strips &strips,
                 const WaveformColumns &columns, int width)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(linePen(zeroLine));
    for (int centre : strips.centreY) {
        painter.drawLine(0, centre, width - 1, centre);
    }
    painter.setPen(linePen(wave));
    // Neither span() nor the centreY lookup checks its index, so the smaller count limits both.
    const int tracks = std::min(columns.tracks(), static_cast<int>(strips.centreY.size()));
    for (int track = 1; track <= tracks; ++track) {
        paintTrack(painter, strips, columns, track, width);
    }
    painter.restore();
}

void paintRuler(QPainter &painter, const WaveformGeometry::Ruler &ruler, int height,
                const std::function<QString(int64_t)> &timeText)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintTicks(painter, ruler.majors, height / 3);
    paintTicks(painter, ruler.minors, height / 5);
    LabelPrinter labels(painter, height / 3);
    for (const WaveformGeometry::Tick &t : ruler.majors) {
        labels.print(t.x, timeText(t.frame), majorText);
    }
    painter.restore();
}

} // namespace WaveformPainting
