#include "shell/TransportKeys.h"

#include "controls/ZTwoWaySwitch.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QShortcut>
#include <QWidget>

namespace {

struct ToolKey
{
    const char *tool;
    QKeyCombination key;
};

// The same keys on every desktop, as the help document gives them.
const ToolKey toolKeys[] = {
    {"New", Qt::CTRL | Qt::Key_N},      {"Open", Qt::CTRL | Qt::Key_O},
    {"Close", Qt::CTRL | Qt::Key_W},    {"Erase", Qt::CTRL | Qt::Key_E},
    {"Mixdown", Qt::CTRL | Qt::Key_M},  {"Bounce", Qt::CTRL | Qt::Key_B},
    {"Waveform", Qt::CTRL | Qt::Key_G}, {"Options", Qt::CTRL | Qt::Key_P},
    {"Sound", Qt::CTRL | Qt::Key_D},    {"Help", QKeyCombination(Qt::Key_F1)},
    {"Tempo", Qt::CTRL | Qt::Key_T},
};

QString withKey(const QString &tip, const QKeySequence &key)
{
    return tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

} // namespace

TransportKeys::TransportKeys(QWidget *window, const Controls &controls)
    : QObject(window)
    , m_window(window)
    , m_controls(controls)
{
    // The window itself holds the focus until the user tabs to a switch (which then takes Space
    // for itself), and takes it back on a click on its background: otherwise the first switch in
    // the tab order would get it when the window opens and Space would never reach PLAY.
    window->setFocusPolicy(Qt::ClickFocus);
    window->setFocus();
    shortcut(QKeySequence(playOrStopKey), [this] { playOrStop(); });
    shortcut(QKeySequence(recKey), [this] { m_controls.rec->click(); });
    shortcut(QKeySequence(startKey), [this] { goToStart(); });
    shortcut(QKeySequence(quitKey), [this] { m_window->close(); });
    shortcut(QKeySequence(levelsKey), m_controls.readLevels);
    shortcut(QKeySequence(positionKey), m_controls.readPosition);
    nameKey(m_controls.rec, QKeySequence(recKey));
    nameKey(m_controls.play, QKeySequence(playOrStopKey));
    nameKey(m_controls.stop, QKeySequence(playOrStopKey));
    for (const ToolKey &key : toolKeys) {
        if (QAction *action = m_controls.tools.value(QLatin1String(key.tool))) {
            shortcut(QKeySequence(key.key), [action] { triggerIfUsable(action); });
            action->setToolTip(withKey(action->toolTip(), QKeySequence(key.key)));
        }
    }
}

// A run disables the whole toolbar, not its actions, so an action's own enabled state does not
// say whether its button may be pressed: its button does.
void TransportKeys::triggerIfUsable(QAction *action)
{
    if (!action->isEnabled()) {
        return;
    }
    for (QObject *shown : action->associatedObjects()) {
        auto *button = qobject_cast<QWidget *>(shown);
        if (button != nullptr && button->isEnabled()) {
            action->trigger();
            return;
        }
    }
}

QKeySequence TransportKeys::toolKey(const QString &tool)
{
    for (const ToolKey &key : toolKeys) {
        if (tool == QLatin1String(key.tool)) {
            return QKeySequence(key.key);
        }
    }
    return {};
}

// STOP while a run can be stopped, otherwise PLAY; each only when its button may be pressed.
void TransportKeys::playOrStop()
{
    if (m_controls.stop->isEnabled()) {
        m_controls.stop->click();
    } else {
        m_controls.play->click();
    }
}

// The start position's scrollbar is usable only while positioning is on and no take runs.
void TransportKeys::goToStart()
{
    // A fader or scroll bar that has the keyboard keeps its own Home: to its end.
    if (auto *slider = qobject_cast<QAbstractSlider *>(QApplication::focusWidget())) {
        slider->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    QScrollBar *position = m_controls.position;
    if (position->isEnabled() && position->isVisible()) {
        position->triggerAction(QAbstractSlider::SliderToMinimum);
    }
}

void TransportKeys::shortcut(const QKeySequence &key, std::function<void()> action)
{
    auto *shortcut = new QShortcut(key, m_window);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
}

void TransportKeys::nameKey(QWidget *control, const QKeySequence &key)
{
    control->setToolTip(withKey(control->toolTip(), key));
}
