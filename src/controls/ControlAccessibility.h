#pragma once

#include <QAccessibleWidget>

class Announcer;
class QToolButton;
class SpokenSlider;
class StepSwitch;
class ZBarMeter;
class ZTwoWaySwitch;

// What screen readers see of our own controls. Qt knows nothing of them and would show each as a
// nameless "filler"; these interfaces give them the role, states, actions and values a person
// needs. The controls install the factory themselves when the first of them is made.
namespace ControlAccessibility {

void install();

} // namespace ControlAccessibility

// A two-way switch: a toggle button with its checked state, or, when momentary, a push button
// that is pressed while on. Its actions do what a click does, a moment later: the host's click
// handler may run a whole playback, which must not hold up the screen reader's call.
class SwitchAccessible : public QAccessibleWidget
{
public:
    explicit SwitchAccessible(ZTwoWaySwitch *control);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ZTwoWaySwitch *control() const;
};

// A switch of a few positions: a push button whose name ends with its position's word, so that a
// screen reader says where it stands whenever it is named. Its press steps it on, a moment later,
// as a click does.
class StepSwitchAccessible : public QAccessibleWidget
{
public:
    explicit StepSwitchAccessible(StepSwitch *control);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    StepSwitch *control() const;
};

// A toolbar button. Qt's own press runs the command inside the screen reader's call, and a
// command that opens a dialog would hold that call up until the dialog closes: this one does
// what a click does a moment later, as the switches do.
class ToolButtonAccessible : public QAccessibleWidget
{
public:
    explicit ToolButtonAccessible(QToolButton *button);

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
};

// A level meter: its value is the peak level in decibels; the peak held and the clip indicator
// are told in its description.
class MeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit MeterAccessible(ZBarMeter *meter);

    void *interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    ZBarMeter *meter() const;
};

// A fader or pan, whose value is what a person reads off it: decibels for a fader, the side and
// distance for a pan. Setting the value moves the control as the user would.
class SpokenSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SpokenSliderAccessible(SpokenSlider *slider);

    void *interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    SpokenSlider *slider() const;
};

// A notification: its name is the latest message, and each message shows it anew so that a
// screen reader speaks it without the focus moving.
class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(Announcer *announcer);

    QString text(QAccessible::Text t) const override;
};
