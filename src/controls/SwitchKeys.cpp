/*
 * Two tests on plain Space, one for each stage of a key press: first the switch claims the key
 * from the window's shortcuts, then the ordinary key press that follows works it.
 */
#include "controls/SwitchKeys.h"

#include <QKeyEvent>

namespace {

bool isPlainSpace(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
}

} // namespace

namespace SwitchKeys {

bool claimsSpace(QEvent *event)
{
    // The type is tested first, because only then is the cast to a key event valid. Repeats are
    // claimed too, so holding Space does not set off the shortcut.
    if (event->type() != QEvent::ShortcutOverride
        || !isPlainSpace(static_cast<QKeyEvent *>(event))) {
        return false;
    }
    event->accept();
    return true;
}

bool worksSwitch(const QKeyEvent *event)
{
    return isPlainSpace(event) && !event->isAutoRepeat();
}

} // namespace SwitchKeys
