#pragma once

#include "engine/EngineHost.h"

#include <QString>

class QWidget;

// Message boxes and the beep, behind one small interface so that the windows' questions can be
// answered by a test instead of a person. Every box carries the application title as caption.
class Prompter
{
public:
    enum class Icon { None, Information };

    virtual ~Prompter() = default;

    // Shows text with the given buttons, modal to parent (or to the application without one),
    // and returns the button pressed. Closing an Ok box counts as Ok, a Yes/No box as No; No is
    // also the answer Enter gives.
    virtual MessageResult message(QWidget *parent, const QString &text, MessageButtons buttons,
                                  Icon icon = Icon::None)
        = 0;
    virtual void beep() = 0;
};

// The real thing: QMessageBox and the system's beep.
class QtPrompter final : public Prompter
{
public:
    MessageResult message(QWidget *parent, const QString &text, MessageButtons buttons,
                          Icon icon) override;
    void beep() override;
};
