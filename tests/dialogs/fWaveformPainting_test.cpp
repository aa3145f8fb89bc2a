#include "dialogs/fWaveformPainting.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

using WaveformGeometry::Ruler;
using WaveformGeometry::Tick;

const int rulerWidth = 400;
const int rulerHeight = 27;

// The label rows of a ruler with a major tick at 0 and the given minor ticks.
QImage labelRows(const std::vector<int> &minors)
{
    Ruler ruler;
    ruler.majors = {Tick {0, 1}};
    for (int x : minors) {
        ruler.minors.push_back(Tick {x, 1});
    }
    QImage image(rulerWidth, rulerHeight, QImage::Format_RGB32);
    image.fill(WaveformPainting::rulerBackground);
    {
        QPainter painter(&image);
        WaveformPainting::paintRuler(painter, ruler, rulerHeight,
                                     [](int64_t) { return QStringLiteral("00:00.00"); });
    }
    // Ticks end a fifth and a third of the way down; below that there are only labels.
    return image.copy(0, rulerHeight / 3 + 1, rulerWidth, rulerHeight - rulerHeight / 3 - 1);
}

TEST(WaveformPainting, LabelsThatWouldOverlapAreLeftOut)
{
    const int labelWidth = QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("00:00.00"));
    ASSERT_LT(labelWidth + 10, 200);
    const QImage majorOnly = labelRows({});
    const QImage closeMinor = labelRows({labelWidth / 2});
    const QImage farMinor = labelRows({200});

    EXPECT_TRUE(closeMinor == majorOnly); // inside the major's label: not printed
    EXPECT_FALSE(farMinor == majorOnly); // clear of it: printed
    EXPECT_TRUE(labelRows({labelWidth / 2, 200}) == farMinor);
}

} // namespace
