/*
 * Checks a bar meter widget by its public figures, the regions it repaints and the pixels it
 * draws. Two setup functions configure the meter as logarithmic or linear, and tables of named
 * cases feed it values and compare the outcome. The painting tests share expectColumn, which looks
 * up pixels at positions taken from the meter's own geometry, so the geometry cases are what tie
 * those positions to fixed numbers. Tests that measure repaints or changes to a visible meter
 * first show it and wait until it is exposed.
 */
#include "controls/ZBarMeter.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// GoogleTest finds PrintTo through the namespace of the argument's type, so the overloads for Qt
// types have to stay in the global namespace, outside the anonymous one below. Alpha is printed
// too, which tells an opaque colour from a transparent one with the same RGB.
void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}

void PrintTo(const QRegion &region, std::ostream *os)
{
    // A region may consist of several rectangles; each is listed as [x,y WxH], and an empty region
    // prints nothing.
    for (const QRect &r : region) {
        *os << "[" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << "]";
    }
}

namespace {

const QColor meterBack(0x80, 0x80, 0x80);
const QColor meterFore(0x00, 0xFF, 0xFF);
const QColor red(0xFF, 0x00, 0x00);
const QColor disabledGrey(0xC0, 0xC0, 0xC0);

// A meter that remembers which parts of it were repainted.
class PaintSpy : public ZBarMeter
{
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Adds up the regions of successive paint events, so an update delivered in two parts
        // still equals one expected region. The sum grows until a test resets it, and a grab() of
        // the widget is added as well.
        painted += event->region();
        ZBarMeter::paintEvent(event);
    }
};

// Set up like a track's peak meter in the main window.
void makeTrackMeter(ZBarMeter &meter)
{
    meter.setBackColor(meterBack);
    meter.setForeColor(meterFore);
    meter.setBorderStyle(ZBarMeter::FixedSingle);
    meter.setNoOfBars(16);
    meter.setMax(32767);
    meter.setRedLine(16384);
    meter.setLogScale(true);
    // The border takes one pixel on each side, so 12 by 51 leaves 10 by 49 for the bars, and 49 /
    // 16 gives a pitch of 3 rows.
    meter.resize(12, 51);
}

// A linear meter with the defaults of a new instance.
void makeLinearMeter(ZBarMeter &meter)
{
    meter.setBackColor(meterBack);
    meter.setForeColor(meterFore);
    // The expected steps for this meter count on 32 bars over a range of 0 to 100, neither of
    // which is set here: 100 / 32 gives 3 units per bar and 64 / 32 a pitch of 2 rows.
    meter.resize(20, 64);
}

struct GeometryCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its suite.
    const char *name;
    QSize size;
    bool border;
    int bars;
    int max;
    bool log;
    // The expected figures. The cases fill the fields by position, so changing the order of these
    // ints would still compile while giving the numbers other meanings.
    int width, left, pitch, height, units, factor;
};

void PrintTo(const GeometryCase &c, std::ostream *os)
{
    *os << c.name;
}

class MeterGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P(MeterGeometry, FollowsSizeAndProperties)
{
    const GeometryCase &c = GetParam();
    ZBarMeter meter;
    meter.setBorderStyle(c.border ? ZBarMeter::FixedSingle : ZBarMeter::NoBorder);
    meter.setNoOfBars(c.bars);
    meter.setMax(c.max);
    meter.setLogScale(c.log);
    meter.resize(c.size);
    meter.show();
    // A resize made while a widget is hidden is delivered to it only when it is shown, so the
    // figures are read after exposure.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));

    EXPECT_EQ(meter.barWidth(), c.width);
    EXPECT_EQ(meter.barLeft(), c.left);
    EXPECT_EQ(meter.barPitch(), c.pitch);
    EXPECT_EQ(meter.barHeight(), c.height);
    EXPECT_EQ(meter.unitsPerBar(), c.units);
    EXPECT_EQ(meter.logFactor(), c.factor);

    // Whatever the geometry, showing values must not fail.
    meter.setValue(c.max);
    // Together with the line before, this takes the column to its maximum and back to nothing,
    // also for the case with a pitch of 0.
    meter.setValue(0);
    EXPECT_EQ(meter.shownLevel(), 0);
}

// Pitch is the client height divided by the bars, rounded down: 100 / 16 gives 6 in WideGaps and
// 10 / 32 gives 0. Linear units per bar are the maximum divided by the bars, 32767 / 16 = 2047,
// but at least 1, as where 10 / 32 would give 0. Both logarithmic cases expect 1 unit whatever
// their maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterGeometry,
    ::testing::Values(
        GeometryCase {"TrackMeter", {12, 51}, true, 16, 32767, true, 7, 1, 3, 1, 1, 6},
        GeometryCase {"NewInstance", {20, 64}, false, 32, 100, false, 15, 2, 2, 1, 3, 2},
        GeometryCase {"WideGaps", {40, 100}, false, 16, 32767, false, 31, 4, 6, 2, 2047, 6},
        GeometryCase {"LessThanAPixelPerBar", {10, 10}, false, 32, 100, false, 7, 1, 0, 1, 3, 2},
        GeometryCase {"FewerUnitsThanBars", {20, 64}, false, 32, 10, false, 15, 2, 2, 1, 1, 2},
        GeometryCase {"LogScaleUpTo2000", {12, 51}, true, 16, 2000, true, 7, 1, 3, 1, 1, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MeterGeometry, WithoutBarsTheFiguresThatDependOnThemStay)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.setNoOfBars(0);
    meter.setLogScale(false);
    // With 16 bars the new client height of 97 would give a pitch of 6; the expected 3 is what the
    // earlier 49 rows gave. Only the bar width, which needs no number of bars, follows the new
    // size.
    meter.resize(22, 99);

    EXPECT_EQ(meter.barWidth(), 15);
    EXPECT_EQ(meter.barPitch(), 3);
    EXPECT_EQ(meter.barHeight(), 1);
    EXPECT_EQ(meter.unitsPerBar(), 1);
    EXPECT_EQ(meter.logFactor(), 6);
    meter.setValue(5);
    EXPECT_EQ(meter.shownLevel(), 5);
}

TEST(MeterMapping, TrackMeterLevelsFollowTheLogarithmicTable)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));

    // The pairs stand on both sides of each step, such as 13000 and 13001. Levels 1 to 3, 5 and 7
    // belong to no value here: 2999 still shows nothing and 3000 goes straight to 4.
    const std::pair<int, int> levels[]
        = {{1, 0},      {2999, 0},   {3000, 4},   {5000, 4},   {5001, 6},   {6999, 6},
           {7000, 8},   {9000, 8},   {9001, 9},   {10999, 9},  {11000, 10}, {13000, 10},
           {13001, 11}, {14999, 11}, {15000, 12}, {17000, 12}, {17001, 13}, {21000, 13},
           {21001, 14}, {25000, 14}, {25001, 15}, {29000, 15}, {29001, 16}, {32767, 16}};
    for (const auto &[value, level] : levels) {
        // Starts from an empty meter each time, so a level cannot depend on the pair before it.
        meter.setValue(0);
        meter.setValue(value);
        EXPECT_EQ(meter.shownLevel(), level) << "value " << value;
    }
}

TEST(MeterValue, ClampsToTheRange)
{
    ZBarMeter meter;
    meter.setMax(100);
    // Both ends belong to the range: 0 and 100 are stored as given, while -5 and 101 move to the
    // nearer end.
    const std::pair<int, int> cases[] = {{-5, 0}, {101, 100}, {100, 100}, {0, 0}, {42, 42}};
    for (const auto &[given, stored] : cases) {
        meter.setValue(given);
        EXPECT_EQ(meter.value(), stored) << given;
    }
}

TEST(MeterValue, DisplayTakesValuesAsWithinTheRange)
{
    // Bars this close together share one row, so only the range bounds the painting.
    ZBarMeter meter;
    meter.resize(10, 10);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    ASSERT_EQ(meter.barPitch(), 0);

    // Called directly, display has to limit the value itself: the largest int shows as level 100
    // and -7 as level 0.
    meter.display(std::numeric_limits<int>::max());
    EXPECT_EQ(meter.shownLevel(), 100);
    meter.display(-7);
    EXPECT_EQ(meter.shownLevel(), 0);
}

// What the meter shows after a value: bars 1 to `lit` lit, those from `redFrom` on in the red
// line colour (0: none), and the rectangle spanning bars `repainted.first` to `.second` repainted
// (first > second: no repaint at all).
struct MeterStep
{
    int value;
    int shownLevel;
    int lit;
    int redFrom;
    std::pair<int, int> repainted;
};

struct PaintCase
{
    const char *name;
    void (*setUp)(ZBarMeter &);
    // Bars from here on rise in the red line colour; a held bar keeps the colour it rose in.
    int redBar;
    std::vector<MeterStep> steps;
};

void PrintTo(const PaintCase &c, std::ostream *os)
{
    *os << c.name;
}

QRegion barsRegion(const ZBarMeter &meter, std::pair<int, int> positions)
{
    // A null rectangle united with another gives that other one, so the span grows from the first
    // position. When first is greater than second the loop never runs and the result is the empty
    // region that stands for no repaint.
    QRect span;
    for (int position = positions.first; position <= positions.second; ++position) {
        span |= meter.barRect(meter.barTop(position)).translated(meter.clientRect().topLeft());
    }
    // Spans may begin at position 0, which is below the first bar, so whatever lies outside the
    // client area is cut off; no paint event could report it.
    return span & meter.clientRect();
}

void flushPaints()
{
    // Posted events go first, so a pending update request becomes a paint event before the return.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Checks the top row of every bar, and the row below each lit bar, which must be background. The
// held peak shows as one more lit bar above the column.
void expectColumn(ZBarMeter &meter, const MeterStep &step, int redBar = 0)
{
    // The grab paints the whole widget anew, so this checks what a full repaint draws. Of step
    // only lit and redFrom are read, which is why some callers fill the other fields with zeros.
    const QImage image = meter.grab().toImage();
    const QPoint origin = meter.clientRect().topLeft();
    const int x = origin.x() + meter.barLeft() + meter.barWidth() / 2;
    for (int position = 1; position <= meter.noOfBars(); ++position) {
        const int top = origin.y() + meter.barTop(position);
        QColor expected = meterBack;
        if (position <= step.lit) {
            expected = step.redFrom > 0 && position >= step.redFrom ? red : meterFore;
        } else if (position == meter.heldBar()) {
            // With redBar left at 0 a held bar is expected in the ordinary colour.
            expected = redBar > 0 && position >= redBar ? red : meterFore;
        }
        EXPECT_EQ(image.pixelColor(x, top), expected) << "bar " << position;
        // This row is checked under unlit bars too. It is background only while the pitch exceeds
        // the bar height, as with 3 against 1 on the track meter and 2 against 1 on the linear
        // one.
        EXPECT_EQ(image.pixelColor(x, top + meter.barHeight()), meterBack)
            << "below bar " << position;
    }
}

class MeterPainting : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P(MeterPainting, PaintsOnlyTheBarsBetweenTheShownLevelAndTheNewOne)
{
    PaintSpy meter;
    GetParam().setUp(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));

    for (const MeterStep &step : GetParam().steps) {
        flushPaints();
        // The grab in expectColumn also runs through paintEvent, so the region from the previous
        // step has to be dropped before the next value is set.
        meter.painted = QRegion();
        meter.setValue(step.value);
        flushPaints();
        SCOPED_TRACE("value " + std::to_string(step.value));
        // Has to come before expectColumn, whose grab would add the whole widget to the painted
        // region.
        EXPECT_EQ(meter.painted, barsRegion(meter, step.repainted));
        EXPECT_EQ(meter.shownLevel(), step.shownLevel);
        expectColumn(meter, step, GetParam().redBar);
    }
}

// A rise lights the bar at the new level, but a fall clears it: from 32767 to 3000 the level is 4,
// bars 4 to 16 are repainted and 3 stay lit. Red starts at bar 12 because the red line of 16384
// lies between 15000 and 17000, the values of level 12. On the linear meter a change of less than
// 3 units paints nothing, so 5 leaves level 3 standing, while 6 moves on to bar 2.
INSTANTIATE_TEST_SUITE_P(Cases, MeterPainting,
                         ::testing::Values(PaintCase {"TrackMeter",
                                                      makeTrackMeter,
                                                      12,
                                                      {{32767, 16, 16, 12, {0, 16}},
                                                       {3000, 4, 3, 0, {4, 16}},
                                                       {5001, 6, 6, 0, {4, 6}},
                                                       {15000, 12, 12, 12, {6, 12}},
                                                       {14999, 11, 10, 0, {11, 12}},
                                                       {2999, 0, 0, 0, {0, 11}},
                                                       {1000, 0, 0, 0, {1, 0}}}},
                                           PaintCase {"LinearSmallSteps",
                                                      makeLinearMeter,
                                                      26,
                                                      {{2, 0, 0, 0, {1, 0}},
                                                       {3, 3, 1, 0, {0, 1}},
                                                       {5, 3, 1, 0, {1, 0}},
                                                       {6, 6, 2, 0, {1, 2}},
                                                       {90, 90, 30, 26, {2, 30}},
                                                       {100, 100, 32, 26, {30, 32}},
                                                       {0, 0, 0, 0, {0, 32}}}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MeterPainting, ResizeRedrawsTheColumnFromZero)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.setValue(32767);
    meter.setValue(3000); // falling to level 4 leaves bars 1 to 3 lit

    // The client height becomes 65, and 65 / 16 gives the pitch of 4. Drawn from zero, level 4
    // counts as a rise, so bar 4 is lit again.
    meter.resize(12, 67);
    EXPECT_EQ(meter.barPitch(), 4);
    EXPECT_EQ(meter.shownLevel(), 4);
    expectColumn(meter, {3000, 4, 4, 0, {}});
}

TEST(MeterPainting, BackgroundChangesKeepTheColumn)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    meter.setValue(5001);
    // A pixel near the top edge, well above the six bars that 5001 lights, so it shows the
    // background colour.
    const QPoint gap = meter.clientRect().topLeft() + QPoint(1, 1);

    meter.setEnabled(false);
    EXPECT_EQ(meter.grab().toImage().pixelColor(gap), disabledGrey);
    EXPECT_EQ(meter.barColor(6), meterFore);
    EXPECT_FALSE(meter.barColor(7).isValid());

    // Setting the enabled colour while disabled does not show until enabled.
    meter.setBackColor(Qt::black);
    EXPECT_EQ(meter.grab().toImage().pixelColor(gap), disabledGrey);
    meter.setEnabled(true);
    EXPECT_EQ(meter.grab().toImage().pixelColor(gap), QColor(Qt::black));
    meter.setBackColor(meterBack);
    expectColumn(meter, {5001, 6, 6, 0, {}});
}

TEST(MeterPainting, StaysSharpAtTwiceTheDensity)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.setValue(32767);
    QImage image(meter.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    meter.render(&image);

    // The four colours the meter may use, the last one for its border. An edge that fell between
    // device pixels or was smoothed would mix two of them and give a colour outside the set.
    const QSet<QRgb> allowed {meterBack.rgb(), meterFore.rgb(), red.rgb(),
                              meter.palette().color(QPalette::WindowText).rgb()};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_TRUE(allowed.contains(image.pixel(x, y)))
                << "blended pixel at " << x << "," << y;
        }
    }
}

// Peak hold and clip on a track meter: what is held after a run of values, with or without the
// hold time having run out or the meter cleared, and what the clip indicator shows after the
// clicks given.
enum class AfterValues { Nothing, HoldTimeOver, Cleared };

struct HoldCase
{
    const char *name;
    std::vector<int> values;
    AfterValues after;
    int heldBar;
    int topBar;
};

void PrintTo(const HoldCase &c, std::ostream *os)
{
    *os << c.name;
}

class MeterHold : public ::testing::TestWithParam<HoldCase>
{
};

TEST_P(MeterHold, KeepsTheHighestBarUntilTheHoldTimeRunsOut)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    for (const int value : GetParam().values) {
        meter.setValue(value);
    }
    if (GetParam().after == AfterValues::HoldTimeOver) {
        // Ends the hold directly instead of waiting for it to run out; the held bar then drops to
        // the current top bar.
        meter.releaseHold();
    } else if (GetParam().after == AfterValues::Cleared) {
        meter.clear();
        EXPECT_EQ(meter.value(), 0);
    }
    EXPECT_EQ(meter.heldBar(), GetParam().heldBar);
    EXPECT_EQ(meter.topBar(), GetParam().topBar);
    // The top bar serves as the number of lit bars, and red starts at 12 for the column and the
    // held bar alike.
    expectColumn(meter, {0, 0, GetParam().topBar, 12, {}}, 12);
}

// In LowerPeakLeavesIt the values reach levels 16, 8 and 12: the last rise makes bar 12 the top,
// while 16 stays held. Clearing takes both to 0 without the hold having to end first.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterHold,
    ::testing::Values(
        HoldCase {"FallBelowAPeak", {32767, 3000}, AfterValues::Nothing, 16, 3},
        HoldCase {"HoldTimeOver", {32767, 3000}, AfterValues::HoldTimeOver, 3, 3},
        HoldCase {"HigherPeakReplacesIt", {7000, 32767, 0}, AfterValues::Nothing, 16, 0},
        HoldCase {"LowerPeakLeavesIt", {32767, 7000, 15000}, AfterValues::Nothing, 16, 12},
        HoldCase {"SilenceAfterTheTime", {15000, 0}, AfterValues::HoldTimeOver, 0, 0},
        HoldCase {"ClearedAtOnce", {32767, 15000}, AfterValues::Cleared, 0, 0},
        HoldCase {"NothingYet", {}, AfterValues::Nothing, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MeterHold, TheHoldTimeIsAboutOneAndAHalfSeconds)
{
    EXPECT_EQ(ZBarMeter::holdTime, std::chrono::milliseconds(1500));
}

struct ClipCase
{
    const char *name;
    bool told;
    std::vector<Qt::MouseButton> clicks;
    bool lit;
};

void PrintTo(const ClipCase &c, std::ostream *os)
{
    *os << c.name;
}

class MeterClip : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P(MeterClip, StaysLitUntilClicked)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    // A value at the maximum does not light the indicator by itself: NotClipped gets it as well
    // and expects the indicator unlit, so only setClipped makes the difference.
    meter.setValue(32767);
    if (GetParam().told) {
        meter.setClipped(true);
    }
    // The level falling and the hold running out leave the indicator as it is.
    meter.setValue(0);
    meter.releaseHold();
    for (const Qt::MouseButton button : GetParam().clicks) {
        QTest::mouseClick(&meter, button);
    }
    EXPECT_EQ(meter.isClipped(), GetParam().lit);
    // Inside the one pixel border this is the client's first pixel, one to the left of the bars,
    // so red here comes from the indicator and not from a bar above the red line.
    const QColor corner = meter.grab().toImage().pixelColor(1, 1);
    EXPECT_EQ(corner == red, GetParam().lit) << corner.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, MeterClip,
                         ::testing::Values(ClipCase {"NotClipped", false, {}, false},
                                           ClipCase {"Clipped", true, {}, true},
                                           ClipCase {"ClickedAway", true, {Qt::LeftButton}, false},
                                           ClipCase {
                                               "RightClickKeepsIt", true, {Qt::RightButton}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MeterMouse, EventsReachTheHostInClientCoordinates)
{
    ZBarMeter meter;
    makeTrackMeter(meter);
    meter.show();
    QStringList heard;
    QObject::connect(&meter, &ZBarMeter::mousePressed,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, QPointF at) {
                         heard << QStringLiteral("down %1,%2").arg(at.x()).arg(at.y());
                     });
    QObject::connect(&meter, &ZBarMeter::mouseMoved, [&] { heard << "move"; });
    QObject::connect(&meter, &ZBarMeter::mouseReleased, [&] { heard << "up"; });

    // The one pixel border is taken off the widget position, so 6,4 has to be heard as 5,3.
    QTest::mousePress(&meter, Qt::RightButton, Qt::NoModifier, QPoint(6, 4));
    // Built by hand to describe a drag: no button changes with this event, while the right one is
    // held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), meter.mapToGlobal(QPointF(3, 3)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&meter, &move);
    QTest::mouseRelease(&meter, Qt::RightButton, Qt::NoModifier, QPoint(6, 4));
    EXPECT_EQ(heard, (QStringList {"down 5,3", "move", "up"}));
}

} // namespace
