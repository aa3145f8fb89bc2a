/*
 * Builds controls that are fully set up on return and belong to the parent passed in, which also
 * deletes them.
 */
#include "shell/ShellControls.h"

#include "controls/ZTwoWaySwitch.h"
#include "shell/ShellLook.h"

#include <QLabel>

namespace ShellControls {

ZTwoWaySwitch *makeSwitch(QWidget *parent, const QString &name, const ZImageList &list, int on,
                          int off, int pressed, int grayed)
{
    auto *control = new ZTwoWaySwitch(parent);
    control->setObjectName(name);
    control->setImageOn(on);
    control->setImageOff(off);
    control->setImageDown(pressed);
    control->setImageGrayed(grayed);
    // Both colours are the panel's, so neither stands out from the background around the switch.
    control->setBackColor(ShellLook::panel);
    control->setForeColor(ShellLook::panel);
    control->setListImages(list);
    // A program built without its pictures still works, with plain fills.
    control->resize(list.contains(off) ? list.naturalSize(off) : control->sizeHint());
    return control;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Without tracking, Qt sends move events only while a mouse button is held down.
    label->setMouseTracking(true);
    return label;
}

} // namespace ShellControls
