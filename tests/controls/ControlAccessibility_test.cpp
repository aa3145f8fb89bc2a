// What screen readers are told of the switches, meters, faders, pans and announcements: roles,
// states, actions, the values as a person reads them, and the events that carry their changes.

#include "controls/Announcer.h"
#include "controls/FocusRing.h"
#include "controls/SpokenSlider.h"
#include "controls/StepSwitch.h"
#include "controls/ValueTexts.h"
#include "controls/ZBarMeter.h"
#include "controls/ZTwoWaySwitch.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Drives the controls through Qt's accessibility interfaces and compares the answers with fixed
// texts, states and numbers. The first tests check the conversion functions alone against small
// tables. The later ones build a widget, ask Qt for its accessible interface, act through that
// interface or through keys, clicks and setters, and look at the result. Switches, sliders and
// focus rings run as parameterized suites whose rows carry the test's name. Presses made through
// the interface are queued, so their effect shows after the event loop has run. Negative decibel
// texts are built with this minus sign, U+2212, so a plain hyphen would not match.
const QString minus = QStringLiteral("\u2212");

// One row of a conversion table: the control's raw number and the exact text expected for it.
// Faders, pans and peaks share it.
struct TextCase
{
    int value;
    QString text;
};

// A fader counts attenuation, so 0 is full level and 256 is silence. The expected texts agree with
// 20 * log10((256 - value) / 256) rounded to a tenth: 26 leaves 230 / 256, which is -0.93 dB and
// reads 0.9, while 1 leaves 255 / 256, which is -0.03 dB and reads as plain 0 dB without a minus
// sign.
TEST(ValueTexts, FadersReadInDecibelsDownToSilence)
{
    const std::vector<TextCase> cases {
        {0, QStringLiteral("0 dB")},
        {1, QStringLiteral("0 dB")},
        {26, minus + QStringLiteral("0.9 dB")},
        {128, minus + QStringLiteral("6 dB")},
        {192, minus + QStringLiteral("12 dB")},
        {255, minus + QStringLiteral("48.2 dB")},
        {256, QStringLiteral("silent")},
    };
    for (const TextCase &c : cases) {
        // The raw value is streamed after the check so that a failure names its row.
        EXPECT_EQ(ValueTexts::faderText(c.value), c.text) << c.value;
    }
}

TEST(ValueTexts, EveryFaderStepComesBackFromItsDecibels)
{
    // The bound is inclusive, so the silent end must survive the round trip too. Steps near full
    // level lie only about 0.03 dB apart, so faderDecibels() has to be finer than the tenths in
    // the text: step 1 reads 0 dB, yet must come back as 1 and not 0.
    for (int volume = 0; volume <= ValueTexts::faderSilent; ++volume) {
        EXPECT_EQ(ValueTexts::faderVolume(ValueTexts::faderDecibels(volume)), volume) << volume;
    }
    EXPECT_EQ(ValueTexts::faderVolume(6.0), 0) << "above full level is full level";
    // The quietest step that still sounds, 255, is at about -48.2 dB; -60 lies well below it and
    // must land on silence rather than on that step.
    EXPECT_EQ(ValueTexts::faderVolume(-60.0), ValueTexts::faderSilent);
    EXPECT_EQ(ValueTexts::faderVolume(ValueTexts::silentDecibels), ValueTexts::faderSilent);
}

TEST(ValueTexts, PansReadBySide)
{
    const std::vector<TextCase> cases {
        {-32, QStringLiteral("left 32")}, {-10, QStringLiteral("left 10")},
        {0, QStringLiteral("centre")},    {1, QStringLiteral("right 1")},
        {32, QStringLiteral("right 32")},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(ValueTexts::panText(c.value), c.text) << c.value;
    }
}

TEST(ValueTexts, PeaksReadAgainstFullScale)
{
    // The peak is set against the full scale passed in, here 32767: 16384 is half of it, or -6.02
    // dB, and 1 is -90.3 dB. Zero and negative peaks have no logarithm and must read as silent.
    const std::vector<TextCase> cases {
        {32767, QStringLiteral("0 dB")},        {16384, minus + QStringLiteral("6 dB")},
        {1, minus + QStringLiteral("90.3 dB")}, {0, QStringLiteral("silent")},
        {-5, QStringLiteral("silent")},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(ValueTexts::peakText(c.value, 32767), c.text) << c.value;
    }
}

// Asks Qt for the object's accessible interface, which Qt keeps and owns, so callers must not
// delete it. The check here is non-fatal because gtest's fatal assertions need a function
// returning void; a test that must stop on null needs its own ASSERT_NE.
QAccessibleInterface *accessibleOf(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr);
    return accessible;
}

// A switch as a screen reader sees it, over its kinds and states: always a button, whose states
// are listed as "checkable checked pressed disabled" (those it has, in that order).
struct SwitchCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters and digits.
    const char *name;
    bool momentary;
    bool enabled;
    // 0 is off, 1 is on and 2 is grayed. The value and the enabled flag are set separately, so a
    // row can combine 2 with an enabled switch, which must then read as off.
    int value;
    const char *states;
    QStringList actions; // before the widget's own ("SetFocus")
};

// gtest finds this by argument lookup, so it has to stay in the namespace of the type. Failures
// then show the row's name instead of its raw bytes.
void PrintTo(const SwitchCase &c, std::ostream *os)
{
    *os << c.name;
}

// Turns the four state flags these tests care about into one string, in the order of the table
// below, which the expected strings must follow. Other flags, such as those for focus, are left
// out and cannot fail a test.
QString statesOf(const QAccessible::State &state)
{
    QStringList names;
    // The states are bit-fields, so each is converted to bool before it goes into the pair.
    const std::pair<bool, const char *> flags[] = {{bool(state.checkable), "checkable"},
                                                   {bool(state.checked), "checked"},
                                                   {bool(state.pressed), "pressed"},
                                                   {bool(state.disabled), "disabled"}};
    for (const auto &[set, name] : flags) {
        if (set) {
            names << QLatin1String(name);
        }
    }
    return names.join(QLatin1Char(' '));
}

class SwitchSeen : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(SwitchSeen, RoleStatesAndActions)
{
    const SwitchCase &c = GetParam();
    ZTwoWaySwitch control;
    // No accessible name is set, so the tool tip is what the name check below expects to get.
    control.setToolTip(QStringLiteral("Turns it on and off"));
    control.setMomentary(c.momentary);
    control.setValue(c.value);
    control.setEnabled(c.enabled);
    QAccessibleInterface *accessible = accessibleOf(&control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Turns it on and off"));
    EXPECT_EQ(statesOf(accessible->state()), QLatin1String(c.states));
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Compares just the leading actions, since the widget's own follow them. With an empty list
    // this compares nothing with nothing and passes, so the check after it makes sure that a
    // disabled switch offers no press.
    EXPECT_EQ(actions->actionNames().mid(0, c.actions.size()), c.actions);
    if (c.actions.isEmpty()) {
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
}

// Qt's untranslated action names, the same strings that actionNames() lists and doAction() takes,
// so the expected lists do not depend on the language.
const QString press = QAccessibleActionInterface::pressAction();
const QString toggle = QAccessibleActionInterface::toggleAction();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchSeen,
    ::testing::Values(
        SwitchCase {"ToggleOff",          false, true,  0, "checkable",                 {press, toggle}},
        SwitchCase {"ToggleOn",           false, true,  1, "checkable checked pressed", {press, toggle}},
        SwitchCase {"ToggleGrayed",       false, false, 2, "checkable disabled",        {}},
        SwitchCase {"EnabledGrayedIsOff", false, true,  2, "checkable",                 {press, toggle}},
        SwitchCase {"MomentaryIdle",      true,  true,  0, "",                          {press}},
        SwitchCase {"MomentaryRunning",   true,  true,  1, "pressed",                   {press}},
        SwitchCase {"MomentaryGrayed",    true,  false, 2, "disabled",                  {}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST(SwitchActions, PressDoesWhatAClickDoesOnceTheCallerHasItsAnswer)
{
    ZTwoWaySwitch control;
    int clicks = 0;
    QObject::connect(&control, &ZTwoWaySwitch::clicked, [&] { ++clicks; });
    QAccessibleActionInterface *actions = accessibleOf(&control)->actionInterface();
    // The action returns before the click happens. The count must still be 0 here, and goes to 1
    // once processEvents() delivers the queued press.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 0) << "the click waits for the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(control.value(), ZTwoWaySwitch::On);

    // On this latching switch toggle has the same effect as press: one click, and the value goes
    // from On back to Off.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(control.value(), ZTwoWaySwitch::Off);

    // Events are processed after this press as well; otherwise the unchanged count would only show
    // that the click was still queued.
    control.setEnabled(false);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 2) << "a grayed switch cannot be pressed";
    EXPECT_EQ(control.value(), ZTwoWaySwitch::Off);
}

// A switch of three positions is a push button whose name says where it stands; a press, like
// Space or a click, steps it on once the caller has its answer, and a disabled one stays.
TEST(StepSwitchSeen, NamedWithItsPositionAndSteppedOnByPressSpaceAndClick)
{
    // Each position has a label, a spoken name and two colours. The first two share the label M,
    // so the spoken name is what tells them apart for a screen reader.
    StepSwitch control({{QStringLiteral("M"), QStringLiteral("off"), Qt::black, Qt::gray},
                        {QStringLiteral("M"), QStringLiteral("on"), Qt::green, Qt::white},
                        {QStringLiteral("A"), QStringLiteral("automatic"), Qt::yellow, Qt::black}});
    control.setAccessibleName(QStringLiteral("Monitor, track 2"));
    int clicks = 0;
    QObject::connect(&control, &StepSwitch::clicked, [&] { ++clicks; });
    QAccessibleInterface *accessible = accessibleOf(&control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Monitor, track 2: off"));

    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 0) << "the step waits for the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(control.value(), 1);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Monitor, track 2: on"));
    // QTest delivers keys and clicks directly, so unlike the accessible press these need no
    // processEvents(). The three ways of stepping go through 0, 1, 2 and back to 0, one click
    // signal each.
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_EQ(control.value(), 2);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("automatic"));
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(control.value(), 0) << "after the last, the first";
    EXPECT_EQ(clicks, 3);

    // Moves off position 0 first, so that a step taken while disabled would show as a changed
    // value.
    control.setValue(2);
    EXPECT_EQ(clicks, 3) << "a value the program sets is no click";
    control.setEnabled(false);
    EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QTest::keyClick(&control, Qt::Key_Space);
    QTest::mouseClick(&control, Qt::LeftButton);
    EXPECT_EQ(control.value(), 2);
    EXPECT_EQ(clicks, 3);
}

TEST(MeterSeen, PeakInDecibelsWithHoldAndClipInTheDescription)
{
    ZBarMeter meter;
    meter.resize(12, 51);
    meter.setNoOfBars(16);
    meter.setMax(32767);
    meter.setRedLine(16384);
    meter.setLogScale(true);
    meter.doResize();
    meter.setToolTip(QStringLiteral("Peak level"));
    QAccessibleInterface *accessible = accessibleOf(&meter);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Peak level"));
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("silent"));
    EXPECT_EQ(value->currentValue().toDouble(), ValueTexts::silentDecibels);

    meter.setValue(16384);
    EXPECT_EQ(accessible->text(QAccessible::Value), minus + QStringLiteral("6 dB"));
    // The exact level is -6.02 dB; the number must be rounded to the same tenth as the text.
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), -6.0);
    EXPECT_EQ(accessible->text(QAccessible::Description), QString()) << "nothing held above it";

    // The level falls to 4000, about -18.3 dB, while the held peak stays at 16384. Before this the
    // hold equalled the level, and the description was empty.
    meter.setValue(4000);
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("peak held at ") + minus + QStringLiteral("6 dB"));
    meter.setClipped(true);
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("peak held at ") + minus + QStringLiteral("6 dB; clipped"));
    // Letting go of the hold must leave the clip mark alone, so the description keeps its second
    // half.
    meter.releaseHold();
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("clipped"));
}

// Faders and pans: their value is what a person reads, and setting it moves the control.
struct SliderCase
{
    const char *name;
    SpokenSlider::Reading reading;
    int min, max, value;
    QString text;
    double spoken; // the number a screen reader gets
    double set; // a number a screen reader sets
    int moved; // the control's value after it
};

void PrintTo(const SliderCase &c, std::ostream *os)
{
    *os << c.name;
}

class SliderSeen : public ::testing::TestWithParam<SliderCase>
{
};

TEST_P(SliderSeen, ValueAsReadAndSet)
{
    const SliderCase &c = GetParam();
    SpokenSlider slider(c.reading, Qt::Vertical);
    slider.setRange(c.min, c.max);
    slider.setValue(c.value);
    int moves = 0;
    // Counts moves from here on, after the starting value is set, so that only changes made
    // through the accessible interface are seen.
    QObject::connect(&slider, &QSlider::valueChanged, [&] { ++moves; });
    QAccessibleInterface *accessible = accessibleOf(&slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Value), c.text);
    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.spoken);
    // Takes the number in the unit a person reads, not the slider's position: on a fader -12.0 dB
    // comes to 191.7 and must move it to 192.
    value->setCurrentValue(c.set);
    EXPECT_EQ(slider.value(), c.moved);
    EXPECT_EQ(moves, c.moved == c.value ? 0 : 1) << "the host hears it as the user's move";
    slider.setEnabled(false);
    // The spoken number belongs to the starting value, which differs from the moved one in each
    // row, so a disabled slider that still obeyed would be noticed.
    value->setCurrentValue(c.spoken);
    EXPECT_EQ(slider.value(), c.moved) << "a disabled control stays";
}

// The rows cover both ends and the rounding. Setting -100 dB must stop at 256, and setting a pan
// of -4.6 must give -5, where cutting off the fraction would give -4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderSeen,
    ::testing::Values(SliderCase {"FaderHalf", SpokenSlider::Reading::Fader, 0, 256, 128,
                                  minus + QStringLiteral("6 dB"), -6.0, 0.0, 0},
                      SliderCase {"FaderSilent", SpokenSlider::Reading::Fader, 0, 256, 256,
                                  QStringLiteral("silent"), ValueTexts::silentDecibels, -12.0, 192},
                      SliderCase {"FaderFull", SpokenSlider::Reading::Fader, 0, 256, 0,
                                  QStringLiteral("0 dB"), 0.0, -100.0, 256},
                      SliderCase {"PanLeft", SpokenSlider::Reading::Pan, -32, 32, -10,
                                  QStringLiteral("left 10"), -10.0, 32.0, 32},
                      SliderCase {"PanCentre", SpokenSlider::Reading::Pan, -32, 32, 0,
                                  QStringLiteral("centre"), 0.0, -4.6, -5}),
    [](const auto &info) { return std::string(info.param.name); });

// How often the announcer showed itself anew: each time, a screen reader hears a notification.
struct ShowCounter : QObject
{
    int shows = 0;
    // Counts the event and returns false, so that the announcer still receives it and behaves as
    // it would without the filter.
    bool eventFilter(QObject *, QEvent *event) override
    {
        shows += event->type() == QEvent::Show ? 1 : 0;
        return false;
    }
};

TEST(AnnouncerSeen, EachNewMessageIsNamedAndShownAgainWithoutTheFocus)
{
    QWidget window;
    auto *focused = new SpokenSlider(SpokenSlider::Reading::Pan, Qt::Horizontal, &window);
    auto *announcer = new Announcer(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    focused->setFocus();
    // Installed after the window is up, so a show that comes with the window itself is not
    // counted.
    ShowCounter counter;
    announcer->installEventFilter(&counter);
    QAccessibleInterface *accessible = accessibleOf(announcer);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Notification);

    announcer->announce(QStringLiteral("Recording.."));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Recording.."));
    EXPECT_EQ(counter.shows, 1);
    // Showing the announcer must leave the keyboard where the user had it.
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(announcer->focusPolicy(), Qt::NoFocus);

    announcer->announce(QStringLiteral("Recording.."));
    EXPECT_EQ(counter.shows, 1) << "the same message is not told twice";
    // Clearing shows nothing but forgets the last message, which is why the same text counts as
    // new right after it.
    announcer->announce(QString());
    EXPECT_EQ(counter.shows, 1) << "a cleared line says nothing";
    announcer->announce(QStringLiteral("Recording.."));
    EXPECT_EQ(counter.shows, 2) << "after a clear it is new";
    announcer->announce(QStringLiteral("Recording Stopped"));
    EXPECT_EQ(counter.shows, 3);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Recording Stopped"));
}

// The focus ring: on a switch, on or off, and on a slider, the keyboard's place is framed in the
// ring's colour with a dark line inside, and nothing is framed without the focus.
struct RingCase
{
    const char *name;
    // Builds the control as a child of the given window, which then owns and deletes it.
    std::function<QWidget *(QWidget *)> make;
};

// Without this a failure would print the bytes of the stored function, which tell nothing about
// the case.
void PrintTo(const RingCase &c, std::ostream *os)
{
    *os << c.name;
}

class FocusShown : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(FocusShown, ARingOfTwoPixelsInsideTheFocusedControl)
{
    QWidget window;
    window.resize(120, 120);
    // A second control to hold the focus while the first is without it. It sits at y = 100, below
    // the tallest tested control, which ends at 78.
    auto *other = new SpokenSlider(SpokenSlider::Reading::Pan, Qt::Horizontal, &window);
    other->setGeometry(0, 100, 60, 16);
    // Made before the window is shown, since a child added to a visible window stays hidden until
    // it is shown itself.
    QWidget *control = GetParam().make(&window);
    window.show();
    // Waits for the window to be active and not merely exposed, because a widget has keyboard
    // focus only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Renders the control and reads three pixels inward from the left edge at half height, away
    // from the corners: two in the ring and the one at FocusRing::width, where the dark inner line
    // is expected.
    auto edgeColours = [control] {
        const QImage image = control->grab().toImage();
        const int y = image.height() / 2;
        return std::vector<QColor> {image.pixelColor(0, y), image.pixelColor(1, y),
                                    image.pixelColor(FocusRing::width, y)};
    };
    other->setFocus();
    for (const QColor &colour : edgeColours()) {
        EXPECT_NE(colour, FocusRing::colour) << "no ring without the focus";
    }
    // Gives the focus as the Tab key would. The same pixels of the same control were just checked
    // without it, so a ring found now comes from the focus.
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    const std::vector<QColor> ring = edgeColours();
    EXPECT_EQ(ring[0], FocusRing::colour);
    EXPECT_EQ(ring[1], FocusRing::colour);
    EXPECT_EQ(ring[2], FocusRing::inner);
}

// Sets near-black and near-white colours itself, so that the sampled pixels do not depend on the
// platform's palette, for a switch that is off as well as one that is on.
QWidget *filledSwitch(QWidget *parent, int value)
{
    auto *control = new ZTwoWaySwitch(parent);
    control->setBackColor(QColor(0x20, 0x20, 0x20));
    control->setForeColor(QColor(0xF0, 0xF0, 0xF0));
    control->setGeometry(0, 0, 40, 20);
    control->setValue(value);
    return control;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusShown,
    ::testing::Values(
        RingCase {"SwitchOff", [](QWidget *parent) { return filledSwitch(parent, 0); }},
        RingCase {"SwitchOn", [](QWidget *parent) { return filledSwitch(parent, 1); }},
        RingCase {"Fader",
                  [](QWidget *parent) {
                      auto *fader
                          = new SpokenSlider(SpokenSlider::Reading::Fader, Qt::Vertical, parent);
                      // At 78 pixels high the samples are taken at y = 39. The range is left at
                      // its default, as only the frame at the edge is examined.
                      fader->setGeometry(0, 0, 41, 78);
                      return static_cast<QWidget *>(fader);
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
