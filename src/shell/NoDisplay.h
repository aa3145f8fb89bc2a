#pragma once

#include <QString>
#include <QStringList>

// While the window system is being reached (the QApplication's construction), turns Qt's fatal
// "no platform plugin" abort into one line on standard error and exit code 1. What the platform
// plugins said on the way is held back; when the window system answers it is passed on as usual.
class NoDisplayGuard
{
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard &) = delete;
    NoDisplayGuard &operator=(const NoDisplayGuard &) = delete;
};

// The line said when no window can be shown. `platformRemarks` are what the platform plugins
// said before giving up; the first one names the reason ("could not connect to display :5").
// `display` and `waylandDisplay` are the environment's DISPLAY and WAYLAND_DISPLAY.
QString noDisplayLine(const QStringList &platformRemarks, const QString &display,
                      const QString &waylandDisplay);
