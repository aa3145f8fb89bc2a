/*
 * Drives a two-state picture switch through synthetic mouse and key events and checks what it
 * paints, what it signals and what value it ends with. Most mouse and look tests build a fixture
 * whose switch is already shown and whose signals are written to a text log in the order they
 * arrive. Mouse behaviour is a table of cases replayed step by step, with the painted colour read
 * back after each step; keyboard behaviour is a second, smaller table. The remaining tests cover
 * fills without pictures, when a changed setting becomes visible, and drawing at higher pixel
 * ratios. Since every test picture has its own colour, one pixel is enough to tell which picture
 * is on show.
 */
#include "controls/ZTwoWaySwitch.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Colours in failure messages as #rrggbb.
void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}

namespace {

// The positions and pixel numbers in the tests rest on this size: columns 0 to 19 and rows 0 to 9
// when there is no border.
const QSize switchSize(20, 10);
const QColor backFill(250, 240, 200);
const QColor foreFill(20, 90, 30);

// Picture n of the test image list is a solid colour of its own.
QColor pictureColor(int number)
{
    // Going through rgb() turns the HSV colour into an RGB one. QColor's comparison also looks at
    // the colour model, so without this step an equal-looking colour read from an image would not
    // match. Hues are 40 degrees apart and must stay below 360, so numbers 1 to 8 give valid,
    // distinct colours.
    return QColor(QColor::fromHsv(number * 40, 255, 200).rgb());
}

// Pictures are numbered from 1 in the order they are appended, so the loop starts at 1 to keep
// number and colour in step. QPixmap needs a running application object, so call this from inside
// a test, not from a constant at namespace level.
ZImageList solidPictures(int count)
{
    ZImageList list;
    for (int number = 1; number <= count; ++number) {
        QPixmap pixmap(switchSize);
        pixmap.fill(pictureColor(number));
        list.append(pixmap);
    }
    return list;
}

// The colour in the middle of the client area, as the switch paints it.
QColor shownColor(ZTwoWaySwitch &control)
{
    // grab() makes the widget paint itself into a pixmap, so the result does not depend on what
    // has reached the screen. For the 20 by 10 switch the centre is pixel (9, 4).
    const QImage image = control.grab().toImage();
    return image.pixelColor(control.clientRect().center());
}

// A switch set up like a track's playback selector, with a log of what its host hears.
struct SwitchFixture
{
    // The connections below capture this, so the fixture has to stay where it was built; holding a
    // QObject by value already prevents copying it.
    ZTwoWaySwitch control;
    QStringList heard;

    SwitchFixture()
    {
        control.setFixedSize(switchSize);
        control.setBackColor(backFill);
        control.setForeColor(foreFill);
        control.setImageOn(3);
        control.setImageOff(1);
        control.setImageGrayed(7);
        control.setImageDown(5);
        // The list is set after the numbers and colours because those setters do not redraw the
        // state, while a new list does. The fixture therefore starts out showing picture 1, the
        // off picture.
        control.setListImages(solidPictures(7));
        QObject::connect(&control, &ZTwoWaySwitch::valueChanged,
                         [this](int value) { heard << QStringLiteral("value=%1").arg(value); });
        // The value is read while the signal is being delivered, so "click@1" also proves that the
        // switch had already toggled when clicked was emitted.
        QObject::connect(&control, &ZTwoWaySwitch::clicked,
                         [this] { heard << QStringLiteral("click@%1").arg(control.value()); });
        QObject::connect(&control, &ZTwoWaySwitch::mousePressed, [this] { heard << "down"; });
        QObject::connect(&control, &ZTwoWaySwitch::mouseMoved, [this] { heard << "move"; });
        QObject::connect(&control, &ZTwoWaySwitch::mouseReleased, [this] { heard << "up"; });
        control.show();
    }
};

// Sends a move straight to the widget, so a position outside it arrives as it would during a drag.
// A move event carries no button of its own: the changed button is NoButton and the held ones go
// in the separate buttons argument.
void moveMouse(QWidget *widget, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

enum class Act { Press, DoubleClick, Move, Release };

struct Step
{
    Act act;
    QPoint at;
    QColor look; // shown after the step
    // Because of this default, a move written without a button is a drag with the left button
    // held. Plain hovering has to name Qt::NoButton.
    Qt::MouseButton button = Qt::LeftButton; // for a move: the button held, if any
};

struct SwitchCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    int startValue;
    bool enabled;
    std::vector<Step> steps;
    // The complete log in order of arrival. A signal that is missing, extra or out of turn fails
    // the case.
    QStringList heard;
    int endValue;
};

// GoogleTest finds this through the argument's namespace, so it has to stay next to SwitchCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

const QPoint inside(5, 5);
const QPoint outside(25, 5);
// The switch counts its far edges as inside: x = 20 is one past the last pixel column, 19, yet a
// release there still toggles, while x = 21 does not. The same holds for y = 10 at the bottom.
const QPoint rightEdge(20, 5);
const QPoint bottomEdge(5, 10);
const QPoint justPastRight(21, 5);
const QColor offLook = pictureColor(1);
const QColor onLook = pictureColor(3);
const QColor downLook = pictureColor(5);
const QColor grayedLook = pictureColor(7);

class SwitchMouse : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(SwitchMouse, FollowsThePointerAndTogglesOnRelease)
{
    const SwitchCase &c = GetParam();
    SwitchFixture f;
    f.control.setValue(c.startValue);
    f.control.setEnabled(c.enabled);
    // Setting the start value may itself be logged, so the log is emptied before the first step.
    f.heard.clear();

    for (const Step &step : c.steps) {
        switch (step.act) {
        case Act::Press:
            QTest::mousePress(&f.control, step.button, Qt::NoModifier, step.at);
            break;
        case Act::DoubleClick:
            // For a widget this delivers just the double-click event, which Qt sends in place of
            // the second press. The case supplies the first click before it and the release after
            // it.
            QTest::mouseDClick(&f.control, step.button, Qt::NoModifier, step.at);
            break;
        case Act::Move:
            moveMouse(&f.control, step.at, step.button);
            break;
        case Act::Release:
            QTest::mouseRelease(&f.control, step.button, Qt::NoModifier, step.at);
            break;
        }
        // Checking after every step catches a wrong look in the middle of a drag that the final
        // state would hide.
        EXPECT_EQ(shownColor(f.control), step.look)
            << "after the step at " << step.at.x() << "," << step.at.y();
    }
    EXPECT_EQ(f.heard, c.heard);
    EXPECT_EQ(f.control.value(), c.endValue);
    EXPECT_FALSE(f.control.isPressed());
}

// The rules in the table: a left press on an enabled switch shows the down picture and a release
// inside toggles, giving 0 to 1, 1 to 0 and 2 to 1, with the signals in the order down, value, up,
// click. While that press lasts, moves are not reported; they only swap between the down picture
// and that of the unchanged value. A release outside changes nothing and reports neither up nor
// click. When disabled, or with another button, no such press begins, so down, move and up all
// reach the host and the value stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchMouse,
    ::testing::Values(
        SwitchCase {"ClickTurnsOn",
                    0,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, inside, onLook}},
                    {"down", "value=1", "up", "click@1"},
                    1},
        SwitchCase {"ClickTurnsOff",
                    1,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, inside, offLook}},
                    {"down", "value=0", "up", "click@0"},
                    0},
        SwitchCase {"ClickOnEnabledGrayedSwitchTurnsOn",
                    2,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, inside, onLook}},
                    {"down", "value=1", "up", "click@1"},
                    1},
        SwitchCase {"EveryToggleOfADoubleClickIsAClick",
                    0,
                    true,
                    {{Act::Press, inside, downLook},
                     {Act::Release, inside, onLook},
                     {Act::DoubleClick, inside, downLook},
                     {Act::Release, inside, offLook}},
                    {"down", "value=1", "up", "click@1", "down", "value=0", "up", "click@0"},
                    0},
        SwitchCase {"DragOutAndReleaseOutsideChangesNothing",
                    0,
                    true,
                    {{Act::Press, inside, downLook},
                     {Act::Move, outside, offLook},
                     {Act::Release, outside, offLook}},
                    {"down"},
                    0},
        SwitchCase {"DragOutAndBackInTogglesOnRelease",
                    1,
                    true,
                    {{Act::Press, inside, downLook},
                     {Act::Move, outside, onLook},
                     {Act::Move, inside, downLook},
                     {Act::Release, inside, offLook}},
                    {"down", "value=0", "up", "click@0"},
                    0},
        SwitchCase {"ReleaseOnRightEdgeIsInside",
                    0,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, rightEdge, onLook}},
                    {"down", "value=1", "up", "click@1"},
                    1},
        SwitchCase {"ReleaseOnBottomEdgeIsInside",
                    0,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, bottomEdge, onLook}},
                    {"down", "value=1", "up", "click@1"},
                    1},
        SwitchCase {"ReleasePastTheEdgeIsOutside",
                    0,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, justPastRight, offLook}},
                    {"down"},
                    0},
        SwitchCase {"ReleaseOutsideWithoutAMoveDropsThePressedLook",
                    1,
                    true,
                    {{Act::Press, inside, downLook}, {Act::Release, outside, onLook}},
                    {"down"},
                    1},
        SwitchCase {"HeldButtonHidesMovesFromTheHost",
                    0,
                    true,
                    {{Act::Move, inside, offLook, Qt::NoButton},
                     {Act::Press, inside, downLook},
                     {Act::Move, rightEdge, downLook},
                     {Act::Move, outside, offLook},
                     {Act::Move, inside, downLook},
                     {Act::Release, inside, onLook},
                     {Act::Move, inside, onLook, Qt::NoButton}},
                    {"move", "down", "value=1", "up", "click@1", "move"},
                    1},
        SwitchCase {"DisabledGrayedSwitchPassesEverythingOnAndNeverClicks",
                    2,
                    false,
                    {{Act::Move, inside, grayedLook, Qt::NoButton},
                     {Act::Press, inside, grayedLook},
                     {Act::Move, outside, grayedLook},
                     {Act::Move, inside, grayedLook},
                     {Act::Release, inside, grayedLook}},
                    {"move", "down", "move", "move", "up"},
                    2},
        SwitchCase {"DisabledOffSwitchIgnoresAClick",
                    0,
                    false,
                    {{Act::Press, inside, offLook}, {Act::Release, inside, offLook}},
                    {"down", "up"},
                    0},
        SwitchCase {"OtherButtonsPassThroughWithoutToggling",
                    0,
                    true,
                    {{Act::Press, inside, offLook, Qt::RightButton},
                     {Act::Move, inside, offLook, Qt::RightButton},
                     {Act::Release, inside, offLook, Qt::RightButton}},
                    {"down", "move", "up"},
                    0}),
    [](const auto &info) { return std::string(info.param.name); });

// Disabling must end the press for good, not merely hide it. If the press survived, the later move
// would be kept from the host and would bring back the down picture, and the release could still
// toggle the value.
TEST(SwitchMouse, DisablingWhileHeldEndsThePress)
{
    SwitchFixture f;
    QTest::mousePress(&f.control, Qt::LeftButton, Qt::NoModifier, inside);
    f.control.setEnabled(false);
    EXPECT_EQ(shownColor(f.control), offLook);
    QTest::mouseRelease(&f.control, Qt::LeftButton, Qt::NoModifier, inside);
    f.control.setEnabled(true);
    f.heard.clear();

    // Without a button held, moving over the switch again reaches the host and shows the state.
    moveMouse(&f.control, inside, Qt::NoButton);
    EXPECT_EQ(f.heard, QStringList {"move"});
    EXPECT_EQ(shownColor(f.control), offLook);
    EXPECT_EQ(f.control.value(), 0);
}

// The single border is one pixel wide, so positions given to the host are one less in each
// direction than widget positions: (6, 4) is reported as (5, 3). The inside test for a release
// uses the same shifted coordinates.
TEST(SwitchMouse, PositionsAreReportedInsideTheBorder)
{
    SwitchFixture f;
    f.control.setBorderStyle(ZTwoWaySwitch::FixedSingle);
    QPointF reported;
    QObject::connect(&f.control, &ZTwoWaySwitch::mousePressed,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, QPointF at) { reported = at; });

    QTest::mousePress(&f.control, Qt::LeftButton, Qt::NoModifier, QPoint(6, 4));
    EXPECT_EQ(reported, QPointF(5, 3));
    // The client area is 18 pixels wide: widget x = 19 is its right edge, x = 20 is past it.
    QTest::mouseRelease(&f.control, Qt::LeftButton, Qt::NoModifier, QPoint(19, 4));
    EXPECT_EQ(f.control.value(), 1);
    QTest::mousePress(&f.control, Qt::LeftButton, Qt::NoModifier, QPoint(6, 4));
    QTest::mouseRelease(&f.control, Qt::LeftButton, Qt::NoModifier, QPoint(20, 4));
    EXPECT_EQ(f.control.value(), 1);

    const QImage image = f.control.grab().toImage();
    // Pixel (0, 0) belongs to the border, drawn in the palette's text colour; (1, 1) is the first
    // pixel of the client area and shows the picture.
    EXPECT_EQ(image.pixelColor(0, 0), f.control.palette().color(QPalette::WindowText));
    EXPECT_EQ(image.pixelColor(1, 1), onLook);
}

struct FillCase
{
    int value;
    bool pressed;
    QColor look;
};

// With an empty list the foreground colour stands for on and for pressed, and the background
// colour for off and grayed. A pressed switch that is already on therefore looks the same as
// before the press. Each case gets its own fixture, so a press that is never released cannot leak
// into the next one.
TEST(SwitchLook, WithoutPicturesStatesAreFills)
{
    const FillCase cases[] = {{0, false, backFill},
                              {1, false, foreFill},
                              {2, false, backFill},
                              {0, true, foreFill},
                              {1, true, foreFill}};
    for (const FillCase &c : cases) {
        SwitchFixture f;
        f.control.clearListImages();
        f.control.setValue(c.value);
        if (c.pressed) {
            QTest::mousePress(&f.control, Qt::LeftButton, Qt::NoModifier, inside);
        }
        EXPECT_EQ(shownColor(f.control), c.look) << "value " << c.value << " pressed " << c.pressed;
        // The fill covers the whole client area, corners included.
        const QImage image = f.control.grab().toImage();
        EXPECT_EQ(image.pixelColor(0, 0), c.look);
        EXPECT_EQ(image.pixelColor(19, 9), c.look);
    }
}

// Zero means that the state has no picture, so it is filled even though the list holds seven. This
// differs from a number the list cannot supply, such as 9 or -1, which leaves the previous look in
// place.
TEST(SwitchLook, PictureNumberZeroMeansAFill)
{
    SwitchFixture f;
    f.control.setImageGrayed(0);
    f.control.setValue(2);
    EXPECT_EQ(shownColor(f.control), backFill);
}

// The switch keeps the look it last drew. Each shownColor call paints the widget afresh, so an old
// colour can only come from that kept look and not from the current settings. The fixture uses
// pictures 1, 3, 5 and 7, so seeing 2, 4 or 6 proves that the new number was picked up.
TEST(SwitchLook, ChangesOnlyWhenAStateIsDrawn)
{
    SwitchFixture f;
    f.control.setValue(1);
    ASSERT_EQ(shownColor(f.control), onLook);

    // A new picture number or colour shows at the next drawing of the state, not before.
    f.control.setImageOn(4);
    f.control.setBackColor(Qt::black);
    EXPECT_EQ(shownColor(f.control), onLook);
    // Setting the value it already has still draws the state, which is what brings picture 4 into
    // view.
    f.control.setValue(1);
    EXPECT_EQ(shownColor(f.control), pictureColor(4));

    // A value without a look of its own, or a picture the list lacks, keeps what is shown.
    f.control.setValue(3);
    EXPECT_EQ(shownColor(f.control), pictureColor(4));
    f.control.setImageOff(9);
    f.control.setValue(0);
    EXPECT_EQ(shownColor(f.control), pictureColor(4));
    f.control.setImageOff(-1);
    f.control.setValue(0);
    EXPECT_EQ(shownColor(f.control), pictureColor(4));

    // Enabling, disabling and a new image list draw the current state.
    f.control.setImageOff(2);
    f.control.setEnabled(false);
    EXPECT_EQ(shownColor(f.control), pictureColor(2));
    f.control.setImageOff(6);
    f.control.setListImages(solidPictures(7));
    EXPECT_EQ(shownColor(f.control), pictureColor(6));
}

// A picture is drawn unscaled from the top left corner. The 8 by 4 picture ends at pixel (7, 3),
// so the next column and the next row show the background fill. The preferred size follows the
// picture and not the fixed size of the widget.
TEST(SwitchLook, SmallerPictureLeavesTheBackgroundAroundIt)
{
    SwitchFixture f;
    ZImageList list;
    QPixmap small(8, 4);
    small.fill(pictureColor(1));
    list.append(small);
    f.control.setListImages(list);

    const QImage image = f.control.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), pictureColor(1));
    EXPECT_EQ(image.pixelColor(7, 3), pictureColor(1));
    EXPECT_EQ(image.pixelColor(8, 3), backFill);
    EXPECT_EQ(image.pixelColor(7, 4), backFill);
    EXPECT_EQ(f.control.sizeHint(), QSize(8, 4));
}

// The first pixel at which two images differ, as text; empty when they are alike.
std::string firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size()) {
        return "sizes differ";
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            // pixel() returns plain ARGB values whatever the storage format, so the two images
            // need not share one. Rows are scanned from the top, each from left to right.
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return QStringLiteral("at %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16)
                    .toStdString();
            }
        }
    }
    return {};
}

// Renders the switch as a screen with the given device pixel ratio would show it.
QImage renderAt(ZTwoWaySwitch &control, qreal ratio)
{
    // The image is measured in device pixels, 40 by 20 at ratio 2. Setting the ratio on it lets
    // the widget go on painting in its own 20 by 10 coordinates, while callers must address the
    // result in device pixels.
    QImage image(control.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, so it is cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    control.render(&image);
    return image;
}

// Picture 1 is an icon holding a red pixmap for ratio 1 and a checkerboard for ratio 2; picture 2
// is the checkerboard alone. The off state must choose the icon's variant by ratio, and the on
// state must draw the dense pixmap without resampling it.
TEST(SwitchLook, PicturesForHighDensityScreensAreDrawnPixelForPixel)
{
    // One device pixel per square: any scaling or smoothing would show.
    QImage fine(switchSize * 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < fine.height(); ++y) {
        for (int x = 0; x < fine.width(); ++x) {
            fine.setPixelColor(x, y, (x + y) % 2 ? Qt::black : Qt::white);
        }
    }
    QPixmap normal(switchSize);
    normal.fill(Qt::red);
    QPixmap dense = QPixmap::fromImage(fine);
    // With ratio 2 the 40 by 20 pixmap counts as 20 by 10, the same size as the switch. Without it
    // the pixmap would be taken for a picture twice as large.
    dense.setDevicePixelRatio(2);
    QIcon icon;
    icon.addPixmap(normal);
    icon.addPixmap(dense);

    SwitchFixture f;
    ZImageList list;
    list.append(icon, switchSize);
    list.append(dense);
    f.control.setImageOn(2);
    f.control.setListImages(list);

    EXPECT_EQ(renderAt(f.control, 1).pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(firstDifference(renderAt(f.control, 2), fine), "");
    f.control.setValue(1);
    EXPECT_EQ(firstDifference(renderAt(f.control, 2), fine), "");
}

TEST(SwitchLook, SvgPicturesStaySharpAtAnyRatio)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("half.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
               R"(<rect x="0" y="0" width="10" height="10" fill="#ff0000"/>)"
               R"(<rect x="10" y="0" width="10" height="10" fill="#0000ff"/></svg>)");
    // Closing writes out buffered data, so the whole picture is on disk before it is loaded.
    file.close();
    ZImageList list;
    ASSERT_TRUE(list.appendSvg(path));
    EXPECT_EQ(list.naturalSize(1), switchSize);

    SwitchFixture f;
    f.control.setListImages(list);
    for (const int ratio : {1, 2, 3}) {
        const QImage image = renderAt(f.control, ratio);
        // The colours meet at x = 10 in the drawing, hence at 10 * ratio in device pixels. At
        // ratio 3, pixel 29 must be pure red and pixel 30 pure blue; a smaller rendering smoothly
        // enlarged would blend them.
        EXPECT_EQ(image.pixelColor(10 * ratio - 1, 5 * ratio), QColor(Qt::red)) << ratio;
        EXPECT_EQ(image.pixelColor(10 * ratio, 5 * ratio), QColor(Qt::blue)) << ratio;
    }
}

// Both kinds of failure, a file that is not an SVG and one that does not exist, return false and
// add no entry, so the numbers of later pictures do not shift.
TEST(SwitchLook, UnreadableSvgIsRefused)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("broken.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    ZImageList list;
    EXPECT_FALSE(list.appendSvg(file.fileName()));
    EXPECT_FALSE(list.appendSvg(dir.filePath("missing.svg")));
    EXPECT_EQ(list.count(), 0);
}

// The keyboard: a switch takes the focus by Tab only, and Space toggles it as a click does; other
// keys, Space with a modifier, and a disabled switch do nothing.
struct KeyCase
{
    const char *name;
    bool enabled;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Expected after the key, starting from off; clicks is the number of clicked signals expected.
    int value;
    int clicks;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class SwitchKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(SwitchKeys, SpaceTogglesTheFocusedSwitch)
{
    QWidget window;
    // Both switches belong to the window, which deletes them. They are created before it is shown,
    // because children added to a visible window stay hidden until shown themselves.
    auto *first = new ZTwoWaySwitch(&window);
    auto *tested = new ZTwoWaySwitch(&window);
    tested->move(20, 0);
    tested->setValue(ZTwoWaySwitch::Off);
    tested->setEnabled(GetParam().enabled);
    int clicks = 0;
    QObject::connect(tested, &ZTwoWaySwitch::clicked, [&] { ++clicks; });
    window.show();
    // Focus can only be held in an active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(tested->focusPolicy(), Qt::TabFocus);
    window.setFocusPolicy(Qt::StrongFocus);
    // Gives the focus to a known holder first, so that the click on the other switch would visibly
    // take it away if clicking could move it.
    window.setFocus();
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(window.hasFocus()) << "a click does not take the focus";
    tested->setFocus(Qt::TabFocusReason);
    // The key goes directly to the tested widget, whoever has the focus. The disabled case
    // therefore checks that the switch itself ignores Space, not merely that it could not be
    // focused.
    QTest::keyClick(tested, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(tested->value(), GetParam().value);
    EXPECT_EQ(clicks, GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchKeys,
    ::testing::Values(KeyCase {"Space", true, Qt::Key_Space, Qt::NoModifier, 1, 1},
                      KeyCase {"DisabledIgnoresSpace", false, Qt::Key_Space, Qt::NoModifier, 0, 0},
                      KeyCase {"CtrlSpaceIsNotSpace", true, Qt::Key_Space, Qt::ControlModifier, 0,
                               0},
                      KeyCase {"OtherKey", true, Qt::Key_Return, Qt::NoModifier, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
