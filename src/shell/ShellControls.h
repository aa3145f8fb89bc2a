#pragma once

#include "controls/ZImageList.h"

#include <QString>

class QLabel;
class QWidget;
class ZTwoWaySwitch;

// Controls made the main window's way, shared by the window and its track strip.
namespace ShellControls {

// A picture switch on the panel colour, sized to its off picture. The numbers are pictures of
// `list` (from 1).
ZTwoWaySwitch *makeSwitch(QWidget *parent, const QString &name, const ZImageList &list, int on,
                          int off, int pressed, int grayed);

// A label that reports the pointer moving over it, for the instant help.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text);

} // namespace ShellControls
