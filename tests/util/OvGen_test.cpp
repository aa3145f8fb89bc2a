/*
 * Pins down the exact results of the OvGen helpers for paths, list selection, window centring and
 * tiling. Most checks are tables of worked examples run through parameterised fixtures, so a new
 * case is usually one more row. The widget tests need a running Qt GUI application. The tiling
 * tests draw a patterned tile and compare the output pixel by pixel, both through a painter and
 * from a widget's paint event.
 */
#include "util/OvGen.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row holds the function to call as a pointer, so routines with the same signature share a
// single test body.
struct PathCase
{
    const char *routine;
    QString (*parse)(const QString &);
    QString input;
    QString expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PathCase; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.routine << "(\"" << c.input.toStdString() << "\")";
}

class OvGenPath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(OvGenPath, SplitsAsExpected)
{
    const PathCase &c = GetParam();
    EXPECT_EQ(c.parse(c.input), c.expected) << c.routine << "(\"" << c.input.toStdString() << "\")";
}

// The routines split at different places. ParsePrefix and ParseExt use the first dot, so "a.b.ovw"
// gives "a" and "b.ovw". ParseFileName drops folders first, but returns its input whole when there
// is no slash or nothing follows the last one. ParseExt gives three spaces when there is no dot,
// yet an empty text when the dot comes last. The index in the generated names keeps them unique,
// as in PathSlash0 and ParseFile4.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, OvGenPath,
    ::testing::Values(PathCase {"PathSlash", OvGen::PathSlash, "/rec", "/rec/"},
                      PathCase {"PathSlash", OvGen::PathSlash, "/rec/", "/rec/"},
                      PathCase {"PathSlash", OvGen::PathSlash, "/", "/"},
                      PathCase {"PathSlash", OvGen::PathSlash, "", "/"},
                      PathCase {"ParseFile", OvGen::ParseFile, "/rec/take.ovw", "take.ovw"},
                      PathCase {"ParseFile", OvGen::ParseFile, "take.ovw", "take.ovw"},
                      PathCase {"ParseFile", OvGen::ParseFile, "/rec/", ""},
                      // A colon is part of a file name here, not a drive.
                      PathCase {"ParseFile", OvGen::ParseFile, "/rec/take 12:30.ovw",
                                "take 12:30.ovw"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/rec/take.ovw", "take"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/rec/take", "take"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/rec/", "/rec/"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "take.ovw", "take.ovw"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/rec/take.old.ovw", "take"},
                      // Dots in directory names do not start the extension.
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/my.rec/take.ovw", "take"},
                      PathCase {"ParseFileName", OvGen::ParseFileName,
                                "/home/ann/.local/share/Tamrix/recordings/take.ovw", "take"},
                      PathCase {"ParseFileName", OvGen::ParseFileName, "/my.rec/take", "take"},
                      PathCase {"ParsePrefix", OvGen::ParsePrefix, "a.b.ovw", "a"},
                      PathCase {"ParsePrefix", OvGen::ParsePrefix, "take", "take"},
                      PathCase {"ParsePrefix", OvGen::ParsePrefix, ".ovw", ""},
                      PathCase {"ParseExt", OvGen::ParseExt, "a.b.ovw", "b.ovw"},
                      PathCase {"ParseExt", OvGen::ParseExt, "take", "   "},
                      PathCase {"ParseExt", OvGen::ParseExt, "take.", ""},
                      PathCase {"ParseExt", OvGen::ParseExt, "take.OVW", "OVW"}),
    [](const auto &info) { return info.param.routine + std::to_string(info.index); });

struct SelectCase
{
    // Used as the generated test name, so it may hold only letters and digits and must be unique
    // in the table.
    const char *name;
    QString text;
    int fallback;
    int before;
    // Tells whether the text was found, not whether the selection moved: a fallback that gets
    // selected still returns false.
    bool result;
    int after;
};

void PrintTo(const SelectCase &c, std::ostream *os)
{
    *os << c.name;
}

class OvGenSelect : public ::testing::TestWithParam<SelectCase>
{
protected:
    // "22050" appears twice, at 1 and 4, so that the choice between equal entries can be tested.
    const QStringList rates {"11025", "22050", "32000", "44100", "22050"};
};

TEST_P(OvGenSelect, SelectsInComboBox)
{
    const SelectCase &c = GetParam();
    QComboBox list;
    list.addItems(rates);
    list.setCurrentIndex(c.before);
    // Created after the starting index is set, so that only changes made by the call are counted.
    QSignalSpy changes(&list, &QComboBox::currentIndexChanged);

    EXPECT_EQ(OvGen::SelectItemInListBox(&list, c.text, c.fallback), c.result);
    EXPECT_EQ(list.currentIndex(), c.after);
    // At most one signal is allowed: passing through a cleared selection on the way to the new
    // entry would count as two.
    EXPECT_EQ(changes.count(), c.after == c.before ? 0 : 1);
}

TEST_P(OvGenSelect, SelectsInListWidget)
{
    const SelectCase &c = GetParam();
    QListWidget list;
    list.addItems(rates);
    list.setCurrentRow(c.before);
    QSignalSpy changes(&list, &QListWidget::currentRowChanged);

    EXPECT_EQ(OvGen::SelectItemInListBox(&list, c.text, c.fallback), c.result);
    EXPECT_EQ(list.currentRow(), c.after);
    EXPECT_EQ(changes.count(), c.after == c.before ? 0 : 1);
    // A list widget keeps its current row and its selected items separately, so the row alone does
    // not prove that the item is highlighted.
    EXPECT_TRUE(list.item(c.after)->isSelected());
}

// The list has rows 0 to 4, so a fallback of 5 or below 0 leaves the selection alone. With "48000"
// and fallback 0, row 2 gives way to row 0 although the result is false. "4410" is only the
// beginning of "44100" and does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, OvGenSelect,
    ::testing::Values(SelectCase {"Match", "44100", -1, 0, true, 3},
                      SelectCase {"FirstOfTwoMatches", "22050", -1, 0, true, 1},
                      SelectCase {"NoMatchNoFallbackKeepsSelection", "48000", -1, 2, false, 2},
                      SelectCase {"NoMatchSelectsFallback", "48000", 0, 2, false, 0},
                      SelectCase {"FallbackOutsideListKeepsSelection", "48000", 5, 2, false, 2},
                      SelectCase {"NegativeFallbackKeepsSelection", "48000", -2, 2, false, 2},
                      SelectCase {"OnlyExactTextMatches", "4410", -1, 0, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OvGenSelect, NullListIsAFailure)
{
    // The casts select the form for each list type, which a bare nullptr could not do.
    EXPECT_FALSE(OvGen::SelectItemInListBox(static_cast<QComboBox *>(nullptr), "1", 0));
    EXPECT_FALSE(OvGen::SelectItemInListBox(static_cast<QListWidget *>(nullptr), "1", 0));
}

TEST(OvGenCentreForm, PutsTheWindowCentreOnTheScreenCentre)
{
    QWidget window;
    // One even and one odd side, so that at least one direction may be impossible to centre
    // exactly.
    window.resize(200, 101);
    const QRect screen = window.screen()->geometry();

    OvGen::CentreForm(&window);

    const QRect frame = window.frameGeometry();
    // The window has not been shown and so has no decoration yet; its frame is as large as its
    // contents.
    EXPECT_EQ(frame.size(), QSize(200, 101));
    // Both centres are compared at twice their value to stay in whole numbers. An odd side on an
    // even screen cannot do better than a difference of 1: a height of 101 on 800 makes 2y + 101 -
    // 800 odd.
    EXPECT_LE(std::abs(2 * frame.x() + frame.width() - (2 * screen.x() + screen.width())), 1);
    EXPECT_LE(std::abs(2 * frame.y() + frame.height() - (2 * screen.y() + screen.height())), 1);

    OvGen::CentreForm(nullptr); // ignored
}

struct TileCountCase
{
    QSizeF tile;
    QSize output;
    QSize counts;
};

void PrintTo(const TileCountCase &c, std::ostream *os)
{
    *os << c.output.width() << "x" << c.output.height() << " over " << c.tile.width() << "x"
        << c.tile.height();
}

class OvGenTileCounts : public ::testing::TestWithParam<TileCountCase>
{
};

// Each direction is output / tile, rounded with halves to even, plus one. 45 / 30 = 1.5 rounds to
// 2 and gives 3; 75 / 30 = 2.5 also rounds to 2 and gives 3; 44 / 30 rounds to 1 and gives 2. A
// zero tile width or an empty output makes both counts 0, without the extra one.
TEST_P(OvGenTileCounts, RoundsHalvesToEvenAndAddsOne)
{
    EXPECT_EQ(OvGen::TileCounts(GetParam().tile, GetParam().output), GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, OvGenTileCounts,
                         ::testing::Values(TileCountCase {{30, 30}, {100, 100}, {4, 4}},
                                           TileCountCase {{30, 30}, {45, 45}, {3, 3}},
                                           TileCountCase {{30, 30}, {75, 44}, {3, 2}},
                                           TileCountCase {{30, 20}, {100, 100}, {4, 6}},
                                           TileCountCase {{0, 30}, {100, 100}, {0, 0}},
                                           TileCountCase {{30, 30}, {0, 0}, {0, 0}}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// A tile whose every pixel is different, so that a copy at a wrong offset shows.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The first two channels rise by 8 per column and per row, reaching 29 * 8 = 232 in a
            // 30-pixel tile, and the third alternates between neighbours, so a shift by one pixel
            // is visible.
            image.setPixel(x, y, qRgb(x * 8, y * 8, (x + y) % 2 ? 255 : 0));
        }
    }
    return image;
}

// Every device pixel of `output` equals the tile's pixel at the same position modulo its size.
void expectTiled(const QImage &output, const QImage &tile)
{
    for (int y = 0; y < output.height(); ++y) {
        for (int x = 0; x < output.width(); ++x) {
            // ASSERT leaves this function at the first wrong pixel, which avoids thousands of
            // reports, but the calling test carries on.
            ASSERT_EQ(output.pixel(x, y), tile.pixel(x % tile.width(), y % tile.height()))
                << "at " << x << "," << y;
        }
    }
}

class OvGenTile : public ::testing::TestWithParam<qreal>
{
};

TEST_P(OvGenTile, CoversTheOutputWithExactCopies)
{
    const qreal ratio = GetParam();
    QImage tileImage = patternImage(static_cast<int>(30 * ratio), static_cast<int>(30 * ratio));
    QPixmap tile = QPixmap::fromImage(tileImage);
    // At ratio 2 the tile has 60 device pixels a side but still measures 30 in the painter's
    // coordinates. Sizes passed to Tile() are in those coordinates, while expectTiled() counts
    // device pixels.
    tile.setDevicePixelRatio(ratio);

    // Neither side is a multiple of 30, so the last tiles are cut off at the edge; 45 is also the
    // one-and-a-half tile case of the counts above.
    for (const int side : {100, 45}) {
        QImage output(static_cast<int>(side * ratio), static_cast<int>(side * ratio),
                      QImage::Format_RGB32);
        output.setDevicePixelRatio(ratio);
        // A new QImage is uninitialised, so the fill gives areas that were not drawn a known
        // value.
        output.fill(Qt::black);
        QPainter painter(&output);
        // Smoothing is switched on to show that the copies stay exact under it and that the
        // caller's setting survives the call.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const QTransform before = painter.transform();

        OvGen::Tile(tile, painter, QSize(side, side));

        EXPECT_EQ(painter.transform(), before);
        EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
        // Painting has to end before the image is inspected.
        painter.end();
        expectTiled(output, tileImage);
    }
}

INSTANTIATE_TEST_SUITE_P(DevicePixelRatios, OvGenTile, ::testing::Values(1.0, 2.0),
                         [](const auto &info) { return "Ratio" + std::to_string(info.index + 1); });

class TiledPanel : public QWidget
{
public:
    explicit TiledPanel(const QPixmap &tile)
        : m_tile(tile)
    {
    }

protected:
    // A widget may be painted on only during its paint event, so this form of Tile() needs a
    // subclass to call it.
    void paintEvent(QPaintEvent *) override { OvGen::Tile(m_tile, this); }

private:
    QPixmap m_tile;
};

TEST(OvGenTile, TilesAWidgetFromItsPaintEvent)
{
    const QImage tileImage = patternImage(30, 30);
    TiledPanel panel(QPixmap::fromImage(tileImage));
    // 70 by 50 leaves a partial tile in both directions: 10 pixels of a third column and 20 of a
    // second row.
    panel.resize(70, 50);
    // grab() runs the paint event without showing the window. The conversion gives both images the
    // same pixel format before they are compared.
    expectTiled(panel.grab().toImage().convertToFormat(QImage::Format_RGB32), tileImage);
}

} // namespace
