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

// The label rows of a ruler with a labelled tick at 0 and at each of the given places.
QImage labelRows(const std::vector<int> &others)
{
    Ruler ruler;
    ruler.majors = {Tick {0, 1}};
    for (int x : others) {
        ruler.majors.push_back(Tick {x, 1});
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
    const QImage alone = labelRows({});
    const QImage close = labelRows({labelWidth / 2});
    const QImage far = labelRows({200});

    EXPECT_TRUE(close == alone); // inside the first label: not printed
    EXPECT_FALSE(far == alone); // clear of it: printed
    EXPECT_TRUE(labelRows({labelWidth / 2, 200}) == far);
}

} // namespace
