#include "shell/SplashPrompter.h"

#include <QWidget>

MessageResult SplashPrompter::message(QWidget *parent, const QString &text, MessageButtons buttons,
                                      Icon icon)
{
    const bool splashShown = m_splash && m_splash->isVisible();
    if (splashShown) {
        m_splash->hide();
    }
    // A box belonging to the hidden splash would be placed, and stacked, after a window no
    // longer on screen.
    const MessageResult answer
        = m_prompter.message(parent == m_splash ? nullptr : parent, text, buttons, icon);
    if (splashShown && m_splash) {
        m_splash->show();
    }
    return answer;
}
