#pragma once

#include "shell/Prompter.h"

#include <QPointer>

// Passes every message on to another prompter with the splash out of its way. The splash stays
// above every other window, so a box under it would wait unseen for an answer; it is hidden while
// a box is up and comes back after, as long as the start goes on.
class SplashPrompter final : public Prompter
{
public:
    explicit SplashPrompter(Prompter &prompter)
        : m_prompter(prompter)
    {
    }

    // The splash while it is up; it may be deleted at any time.
    void setSplash(QWidget *splash) { m_splash = splash; }

    MessageResult message(QWidget *parent, const QString &text, MessageButtons buttons,
                          Icon icon = Icon::None) override;
    void beep() override { m_prompter.beep(); }

private:
    Prompter &m_prompter;
    QPointer<QWidget> m_splash;
};
