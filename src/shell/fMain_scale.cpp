// The main window at any size: the layout grows with the window as a whole (WindowScaler), the
// toolbar, the title and the status line are sized here, and the size is kept for the next start.

#include "shell/fMain.h"

#include "settings/SettingsStore.h"
#include "shell/ShellLook.h"
#include "shell/ShellSettingKeys.h"
#include "shell/WindowScaler.h"

#include <QAction>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <cmath>

qreal fMain::scale() const
{
    return m_scaler != nullptr ? m_scaler->scale() : 1.0;
}

void fMain::buildScaler()
{
    if (m_scaler != nullptr) {
        return;
    }
    m_scaler = new WindowScaler(this);
    m_scaler->leaveFont(m_title);
    m_scaler->leaveFont(m_message);
    qreal shown = 1.0;
    connect(m_scaler, &WindowScaler::scaled, this, [this, shown](qreal to) mutable {
        rescaleOwnControls(shown, to);
        shown = to;
    });
}

void fMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_scaler != nullptr) {
        m_scaler->apply();
        update();
    }
}

void fMain::rescaleOwnControls(qreal from, qreal to)
{
    const auto sized = [to](int pixels) { return int(std::lround(pixels * to)); };
    m_toolbar->setIconSize(QSize(sized(24), sized(24)));
    m_toolbar->setStyleSheet(ShellLook::toolbarStyle(to));
    for (QAction *action : m_toolbar->actions()) {
        if (QWidget *button = m_toolbar->widgetForAction(action)) {
            button->setFixedSize(sized(ShellLook::toolButtonWidth),
                                 sized(ShellLook::toolButtonHeight));
        }
    }
    // The title was fitted to its box; the box and the text grow alike.
    QFont title = m_title->font();
    title.setPointSizeF(title.pointSizeF() * to / from);
    m_title->setFont(title);
    fitMessage();
}

// A size larger than the screen it opens on (another screen, a lower resolution since) is cut
// down to that screen.
void fMain::restoreWindowSize()
{
    const QSize design = m_scaler->designSize();
    QSize stored(m_settings.readInt(ShellSettingKeys::WindowWidth, design.width()),
                 m_settings.readInt(ShellSettingKeys::WindowHeight, design.height()));
    if (const QScreen *shown = screen()) {
        stored = stored.boundedTo(shown->availableGeometry().size());
    }
    resize(stored.expandedTo(design));
    if (m_settings.readBool(ShellSettingKeys::WindowMaximised, false)) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void fMain::storeWindowSize()
{
    const bool maximised = isMaximized();
    // normalGeometry() is the size to come back to from maximised; before the window was ever
    // shown it is empty.
    const QSize size
        = maximised && !normalGeometry().isEmpty() ? normalGeometry().size() : this->size();
    m_settings.saveInt(ShellSettingKeys::WindowWidth, size.width());
    m_settings.saveInt(ShellSettingKeys::WindowHeight, size.height());
    m_settings.saveBool(ShellSettingKeys::WindowMaximised, maximised);
}
