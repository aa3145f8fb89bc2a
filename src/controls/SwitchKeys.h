#pragma once

class QEvent;
class QKeyEvent;

// The keyboard of the window's switches: the one with the focus takes Space for itself, ahead of
// the window's shortcut for it (PLAY or STOP), and a plain Space press, not repeated, works it.
namespace SwitchKeys {

// In event(): accepts a shortcut override for a plain Space; true when it did.
bool claimsSpace(QEvent *event);
// In keyPressEvent(): the press works the switch.
bool worksSwitch(const QKeyEvent *event);

} // namespace SwitchKeys
