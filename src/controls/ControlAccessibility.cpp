/*
 * Gives Qt an accessible interface for each control type it would not describe well by itself. A
 * control's constructor calls install(), which registers one factory; when a screen reader asks
 * about an object, the factory picks the class that wraps it. The wrappers keep no state of their
 * own: every answer is read from the live widget, with ValueTexts turning raw levels into
 * decibels. Presses go the other way and are queued, so they run from the event loop after the
 * screen reader's call has returned.
 */
#include "controls/ControlAccessibility.h"

#include "controls/Announcer.h"
#include "controls/SpokenSlider.h"
#include "controls/StepSwitch.h"
#include "controls/ValueTexts.h"
#include "controls/ZBarMeter.h"
#include "controls/ZTwoWaySwitch.h"

#include <QMetaObject>
#include <QToolBar>
#include <QToolButton>

#include <QRegularExpression>

#include <cmath>
#include <mutex>

namespace {

// Rounds to one decimal, so the numbers given out agree with the spoken texts and with the step of
// 0.1: a fader at 128 gives -6.0206, told as -6.0.
double tenths(double value)
{
    return std::round(value * 10.0) / 10.0;
}

bool isFader(const SpokenSlider *slider)
{
    return slider->reading() == SpokenSlider::Reading::Fader;
}

// The class name Qt passes is ignored, since qobject_cast also matches subclasses. Qt's
// accessibility cache takes over the interface returned here.
QAccessibleInterface *interfaceFor(const QString &, QObject *object)
{
    if (auto *control = qobject_cast<ZTwoWaySwitch *>(object)) {
        return new SwitchAccessible(control);
    }
    if (auto *step = qobject_cast<StepSwitch *>(object)) {
        return new StepSwitchAccessible(step);
    }
    if (auto *meter = qobject_cast<ZBarMeter *>(object)) {
        return new MeterAccessible(meter);
    }
    if (auto *slider = qobject_cast<SpokenSlider *>(object)) {
        return new SpokenSliderAccessible(slider);
    }
    if (auto *announcer = qobject_cast<Announcer *>(object)) {
        return new AnnouncerAccessible(announcer);
    }
    // Only buttons placed directly in a toolbar get our interface; a null parent fails the cast as
    // well.
    auto *tool = qobject_cast<QToolButton *>(object);
    if (tool != nullptr && qobject_cast<QToolBar *>(tool->parent()) != nullptr) {
        return new ToolButtonAccessible(tool);
    }
    // Null means "not ours": Qt goes on to its other factories and its own interfaces.
    return nullptr;
}

// Drops each & that no other & follows: "&Play" becomes "Play", and "Save && Close" keeps one of
// its two, giving "Save & Close".
QString withoutMnemonic(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// A control's name for a screen reader: the one given it, else its tool tip.
QString nameOf(const QWidget *widget)
{
    return widget->accessibleName().isEmpty() ? widget->toolTip() : widget->accessibleName();
}

} // namespace

namespace ControlAccessibility {

// Called by each control as it is made, so it must bear repeated calls; the flag lets only the
// first one register the factory.
void install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(interfaceFor); });
}

} // namespace ControlAccessibility

SwitchAccessible::SwitchAccessible(ZTwoWaySwitch *control)
    : QAccessibleWidget(control, QAccessible::Button)
{
}

// The constructor accepts only this type, so the cast needs no check. The other wrappers rely on
// the same rule.
ZTwoWaySwitch *SwitchAccessible::control() const
{
    return static_cast<ZTwoWaySwitch *>(widget());
}

QAccessible::State SwitchAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Pressed as well as checked while on: some screen readers tell a toggle by the one, some by
    // the other, as toggle buttons of other toolkits report both.
    const bool on = control()->value() == ZTwoWaySwitch::On;
    state.pressed = on;
    // A momentary switch is no toggle, so it reports only the pressed state; actionNames() leaves
    // out the toggle action for the same reason.
    if (!control()->isMomentary()) {
        state.checkable = true;
        state.checked = on;
    }
    return state;
}

QString SwitchAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? nameOf(widget()) : QAccessibleWidget::text(t);
}

// A disabled switch offers no press. The base class's own actions follow ours, and doAction()
// hands those back to it.
QStringList SwitchAccessible::actionNames() const
{
    QStringList names;
    if (control()->isEnabled()) {
        names << pressAction();
        if (!control()->isMomentary()) {
            names << toggleAction();
        }
    }
    return names + QAccessibleWidget::actionNames();
}

void SwitchAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() || actionName == toggleAction()) {
        // Press and toggle both end in click(). Queued, the call is dropped by Qt if the switch is
        // destroyed before its turn comes.
        QMetaObject::invokeMethod(control(), &ZTwoWaySwitch::click, Qt::QueuedConnection);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

StepSwitchAccessible::StepSwitchAccessible(StepSwitch *control)
    : QAccessibleWidget(control, QAccessible::Button)
{
}

StepSwitch *StepSwitchAccessible::control() const
{
    return static_cast<StepSwitch *>(widget());
}

// A switch named "Speed" at a position whose word is "slow" is named "Speed: slow", and its value
// is "slow" alone. The name has to carry the word because StepSwitch::setValue() announces a
// change of name, not of value.
QString StepSwitchAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return nameOf(widget()) + QStringLiteral(": ") + control()->position().word;
    case QAccessible::Value:
        return control()->position().word;
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList StepSwitchAccessible::actionNames() const
{
    QStringList names;
    if (control()->isEnabled()) {
        names << pressAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void StepSwitchAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        // StepSwitch::click() checks again whether the switch is enabled, which matters because it
        // may be disabled while the call waits.
        QMetaObject::invokeMethod(control(), &StepSwitch::click, Qt::QueuedConnection);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

MeterAccessible::MeterAccessible(ZBarMeter *meter)
    : QAccessibleWidget(meter, QAccessible::ProgressBar)
{
}

ZBarMeter *MeterAccessible::meter() const
{
    return static_cast<ZBarMeter *>(widget());
}

void *MeterAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface) {
        // The result is a void pointer, so the cast must be made here: the value interface is a
        // second base class at another address than the object's start, and a plain "this" would
        // point at the wrong part.
        return static_cast<QAccessibleValueInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QString MeterAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return nameOf(widget());
    case QAccessible::Value:
        return ValueTexts::peakText(meter()->value(), meter()->max());
    // Builds the description from whatever applies now. With value 100, held value 500 and maximum
    // 1000 on a clipped meter it reads "peak held at −6 dB; clipped", then the widget's own
    // description if it has one.
    case QAccessible::Description: {
        QStringList parts;
        // A held peak no higher than the present level would only repeat the value.
        if (meter()->heldValue() > meter()->value()) {
            parts << QStringLiteral("peak held at ")
                    + ValueTexts::peakText(meter()->heldValue(), meter()->max());
        }
        if (meter()->isClipped()) {
            parts << QStringLiteral("clipped");
        }
        const QString help = widget()->accessibleDescription();
        if (!help.isEmpty()) {
            parts << help;
        }
        return parts.join(QStringLiteral("; "));
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

QVariant MeterAccessible::currentValue() const
{
    return tenths(ValueTexts::peakDecibels(meter()->value(), meter()->max()));
}

// Full scale is 0 dB, and peakDecibels() caps the value there, so the current value cannot pass
// this maximum.
QVariant MeterAccessible::maximumValue() const
{
    return 0.0;
}

QVariant MeterAccessible::minimumValue() const
{
    return ValueTexts::silentDecibels;
}

QVariant MeterAccessible::minimumStepSize() const
{
    return 0.1;
}

SpokenSliderAccessible::SpokenSliderAccessible(SpokenSlider *slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{
}

SpokenSlider *SpokenSliderAccessible::slider() const
{
    return static_cast<SpokenSlider *>(widget());
}

// As for the meter, the cast moves the pointer to the value interface's part of the object.
void *SpokenSliderAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QString SpokenSliderAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return nameOf(widget());
    case QAccessible::Value:
        return slider()->valueText();
    default:
        return QAccessibleWidget::text(t);
    }
}

// A fader answers in decibels, a pan with its raw position. The maximum, minimum, step and
// setCurrentValue() must use the same unit for each reading.
QVariant SpokenSliderAccessible::currentValue() const
{
    if (isFader(slider())) {
        return tenths(ValueTexts::faderDecibels(slider()->value()));
    }
    return slider()->value();
}

void SpokenSliderAccessible::setCurrentValue(const QVariant &value)
{
    // setValue() would move even a disabled slider, so the request is turned down here.
    if (!slider()->isEnabled()) {
        return;
    }
    const double wanted = value.toDouble();
    // Turns the wanted value back into a slider position: -6 dB puts a fader at 128, and -10.4
    // puts a pan at -10. QSlider keeps the result within its range.
    slider()->setValue(isFader(slider()) ? ValueTexts::faderVolume(wanted)
                                         : int(std::lround(wanted)));
}

// The slider's own limits won't do for a fader, whose raw scale runs the other way: its 0 is the
// loudest. Wrapping both branches in QVariant keeps a pan's limits integers instead of turning
// them into doubles.
QVariant SpokenSliderAccessible::maximumValue() const
{
    return isFader(slider()) ? QVariant(0.0) : QVariant(slider()->maximum());
}

QVariant SpokenSliderAccessible::minimumValue() const
{
    return isFader(slider()) ? QVariant(ValueTexts::silentDecibels) : QVariant(slider()->minimum());
}

QVariant SpokenSliderAccessible::minimumStepSize() const
{
    return isFader(slider()) ? QVariant(0.1) : QVariant(slider()->singleStep());
}

AnnouncerAccessible::AnnouncerAccessible(Announcer *announcer)
    : QAccessibleWidget(announcer, QAccessible::Notification)
{
}

// The message is the name, read from the announcer at the time of asking, so no copy here can go
// stale.
QString AnnouncerAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name) {
        return static_cast<Announcer *>(widget())->text();
    }
    return QAccessibleWidget::text(t);
}

ToolButtonAccessible::ToolButtonAccessible(QToolButton *button)
    : QAccessibleWidget(button, QAccessible::Button)
{
}

// A name set on the button wins and is left to the base class; otherwise its visible text serves,
// without the mnemonic mark that would be read out.
QString ToolButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        return withoutMnemonic(static_cast<QToolButton *>(widget())->text());
    }
    return QAccessibleWidget::text(t);
}

QStringList ToolButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled()) {
        names << pressAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void ToolButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        // QAbstractButton::click() does nothing on a disabled button, which covers one disabled
        // while the call waits.
        QMetaObject::invokeMethod(static_cast<QToolButton *>(widget()), &QAbstractButton::click,
                                  Qt::QueuedConnection);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
