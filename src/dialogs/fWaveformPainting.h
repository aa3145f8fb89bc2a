#pragma once

#include "dialogs/fWaveformFile.h"
#include "dialogs/fWaveformGeometry.h"

#include <QColor>
#include <QString>

#include <functional>

class QPainter;

// Drawing of the waveform window's two picture areas. Both draw aliased one-pixel lines in
// logical coordinates on a painter whose background the caller has already filled.
namespace WaveformPainting {

inline const QColor graphBackground {0x40, 0x40, 0x40};
inline const QColor rulerBackground {0xC0, 0xC0, 0xC0};
inline const QColor zeroLine {0xC0, 0x00, 0x00};
inline const QColor wave {0x00, 0xFF, 0x00};
inline const QColor tick {0xFF, 0xFF, 0xFF};
inline const QColor majorText {0x00, 0x00, 0x00};

// Each track's zero line across `width` pixels, then its waveform: per column a line from where
// the previous column ended to the column's first sample, and the column's range from lowest to
// highest sample, so that a peak narrower than a column still shows.
void paintStrips(QPainter &painter, const WaveformGeometry::Strips &strips,
                 const WaveformColumns &columns, int width);

// The ticks of the time ruler, `height` pixels high: majors a third of the height long with
// black times starting at their tick a third of the way down, minors a fifth long without. A time
// that would overlap one already printed is left out, so the labels stay readable even where
// their width was misjudged.
void paintRuler(QPainter &painter, const WaveformGeometry::Ruler &ruler, int height,
                const std::function<QString(int64_t)> &timeText);

} // namespace WaveformPainting
